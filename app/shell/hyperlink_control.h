#pragma once

// A label that looks and behaves like a web link: blue text, red with the hand pointer while the
// mouse is over it, purple while it is pressed there; a click opens its caption as a web address
// (only http and https addresses are opened).
//
// A 50 ms timer runs while the pointer is over the link, so the link notices when the pointer leaves
// it without a mouse move over the control.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;
class QTimer;

class HyperlinkControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  public:
    static const QColor kNormal;        // blue
    static const QColor kHover;         // red
    static const QColor kPressedHover;  // purple

    // The caption starts as the brand's web address, the background as the button face.
    explicit HyperlinkControl(QWidget* parent = nullptr);

    // A colour value: red + 256 x green + 65536 x blue.
    int32_t BackColor() const;
    void SetBackColor(int32_t color);
    QString Caption() const;
    void SetCaption(const QString& caption);

    QLabel* Label() const { return label_; }
    QTimer* HighlightTimerHack() const { return timer_; }
    bool Pressed() const { return pressed_; }

    // Takes the pointer's position and shows the link as hovered, pressed or normal.
    void UpdateHighlight();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void SetTextColor(const QColor& color);

    QLabel* label_;
    QTimer* timer_;
    bool pressed_ = false;
};
