#pragma once

// A widget whose place is kept in whole twips. The pixel geometry follows by rounding each edge
// on its own, so two widgets that share an edge in twips share it in pixels at every scale.

#include <QWidget>
#include <algorithm>
#include <cstdint>

#include "app/core/twips.h"

// The longest edge or length in twips a widget takes: Qt keeps widget sizes to QWIDGETSIZE_MAX pixels.
inline constexpr int kMaxTwips = QWIDGETSIZE_MAX * Twips::kPerPixel;

// A length worked out in 64 bits, kept within 0..kMaxTwips for a widget.
inline int LimitTwips(int64_t twips) {
    return static_cast<int>(std::clamp<int64_t>(twips, 0, kMaxTwips));
}

class TwipsWidget : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    int TwipsLeft() const { return left_; }
    int TwipsTop() const { return top_; }
    int TwipsWidth() const { return width_; }
    int TwipsHeight() const { return height_; }

    // Negative sizes are taken as 0.
    void MoveTwips(int left, int top, int width, int height);
    void SetTwipsLeft(int left) { MoveTwips(left, top_, width_, height_); }
    void SetTwipsTop(int top) { MoveTwips(left_, top, width_, height_); }
    void SetTwipsWidth(int width) { MoveTwips(left_, top_, width, height_); }
    void SetTwipsHeight(int height) { MoveTwips(left_, top_, width_, height); }

  protected:
    // After every change of the width or height in twips.
    virtual void TwipsResized() {}

  private:
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Places any child widget by its edges in twips.
void PlaceInTwips(QWidget* widget, int left, int top, int width, int height);
