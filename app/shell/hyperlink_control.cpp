/*
 * Draws a link from a QLabel child watched through eventFilter. The pointer's position and the
 * left button's state set the text colour and cursor through UpdateHighlight, and a completed left
 * click opens the caption with QVOS::OpenDocument. The constructor starts a timer that calls
 * UpdateHighlight every 50 ms. Each call restarts the timer while the pointer is over the label
 * and stops it once the pointer is elsewhere; the label's next mouse move starts it again. The
 * control's size follows the label's on every caption change.
 */
#include "app/shell/hyperlink_control.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "app/core/branding.h"
#include "app/core/qv_utilities.h"

const QColor HyperlinkControl::kNormal = QColor(0, 0, 255);
const QColor HyperlinkControl::kHover = QColor(255, 0, 0);
const QColor HyperlinkControl::kPressedHover = QColor(159, 0, 159);

namespace {

constexpr int kHighlightIntervalMs = 50;

}  // namespace

HyperlinkControl::HyperlinkControl(QWidget* parent) : QWidget(parent) {
    label_ = new QLabel(Branding::BrandURL, this);
    label_->setObjectName(QStringLiteral("Label"));
    label_->setMouseTracking(true);
    label_->installEventFilter(this);
    label_->adjustSize();
    label_->move(0, 0);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    SetTextColor(kNormal);
    // The control takes the label's size, so the label covers all of it.
    resize(label_->size());

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("HighlightTimerHack"));
    timer_->setInterval(kHighlightIntervalMs);
    connect(timer_, &QTimer::timeout, this, &HyperlinkControl::UpdateHighlight);
    timer_->start();
}

int32_t HyperlinkControl::BackColor() const {
    const QColor c = palette().color(QPalette::Window);
    // Example: a window colour of (240, 240, 240) reads as 240 + 61440 + 15728640 = 15790320.
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

void HyperlinkControl::SetBackColor(int32_t color) {
    QPalette p = palette();
    // This is the inverse of BackColor: the low byte is red, the next is green and the third is
    // blue. Any top byte is dropped.
    p.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    setPalette(p);
}

QString HyperlinkControl::Caption() const {
    return label_->text();
}

void HyperlinkControl::SetCaption(const QString& caption) {
    label_->setText(caption);
    label_->adjustSize();
    resize(label_->size());
}

void HyperlinkControl::UpdateHighlight() {
    const QPoint p = mapFromGlobal(QCursor::pos());
    // The label sits at the control's origin, so the label's own size is the hover area.
    const bool over = p.x() >= 0 && p.y() >= 0 && p.x() < label_->width() && p.y() < label_->height();
    if (over) {
        // Restarting the timer keeps polling, which catches the pointer leaving without a mouse
        // move over the label.
        timer_->start();
        SetTextColor(pressed_ ? kPressedHover : kHover);
        label_->setCursor(QVOS::SupportsHandCursor() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
        timer_->stop();
        SetTextColor(kNormal);
        label_->setCursor(Qt::ArrowCursor);
    }
}

bool HyperlinkControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_) {
        switch (event->type()) {
            case QEvent::MouseMove:
                UpdateHighlight();
                break;
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    pressed_ = true;
                    UpdateHighlight();
                }
                break;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    const bool click =
                        pressed_ && label_->rect().contains(static_cast<QMouseEvent*>(event)->pos());
                    // pressed_ is cleared before the highlight update, so the text turns from
                    // purple back to hover red before the address is opened.
                    pressed_ = false;
                    UpdateHighlight();
                    if (click) {
                        QVOS::OpenDocument(Caption());
                    }
                }
                break;
            default:
                break;
        }
    }
    // Events are only observed. The base call lets the label handle them as usual.
    return QWidget::eventFilter(watched, event);
}

void HyperlinkControl::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Moves that reach the control itself, outside the label, mean the pointer is not over the
    // text.
    SetTextColor(kNormal);
}

void HyperlinkControl::SetTextColor(const QColor& color) {
    QPalette p = label_->palette();
    // Comparing first keeps the 50 ms ticks from setting an unchanged palette on the label again.
    if (p.color(QPalette::WindowText) != color) {
        p.setColor(QPalette::WindowText, color);
        label_->setPalette(p);
    }
}
