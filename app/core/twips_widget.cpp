/*
 * Converts twips placements to pixel geometry by rounding each edge separately, and keeps a
 * TwipsWidget's twips rectangle so that subclasses learn when its size changes.
 */
#include "app/core/twips_widget.h"

#include "app/core/twips.h"

void PlaceInTwips(QWidget* widget, int left, int top, int width, int height) {
    const int x0 = Twips::ToPixels(left);
    const int y0 = Twips::ToPixels(top);
    // The far edge is summed in double, so left + width cannot overflow. For left 7 and width 15:
    // x0 = 0, x1 = 1 (22/15 ≈ 1.47), so the width is 1.
    const int x1 = Twips::ToPixels(static_cast<double>(left) + width);
    const int y1 = Twips::ToPixels(static_cast<double>(top) + height);
    const QRect rect(x0, y0, x1 - x0, y1 - y0);
    if (widget->geometry() != rect) {
        widget->setGeometry(rect);
    }
}

void TwipsWidget::MoveTwips(int left, int top, int width, int height) {
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    // Only a size change calls TwipsResized; a pure move does not.
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    PlaceInTwips(this, left, top, width, height);
    if (resized) {
        TwipsResized();
    }
}
