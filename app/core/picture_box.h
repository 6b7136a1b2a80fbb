/*
 * A label that emits clicked only when a left press is followed by a left release inside it;
 * pressed_ links the two events.
 */
#pragma once

// A picture that reports clicks: the left button pressed and released over it.

#include <QLabel>
#include <QMouseEvent>

class PictureBox : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton;
        QLabel::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the box, or one after another button's press, is no click; pressed_ is
        // cleared either way.
        const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
        pressed_ = false;
        QLabel::mouseReleaseEvent(event);
        if (click) {
            emit clicked();
        }
    }

  private:
    bool pressed_ = false;
};
