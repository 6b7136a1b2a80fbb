#include "app/core/persistent_picture.h"

#include <QPainter>
#include <QResizeEvent>

#include "platform/bitmap/qimage_bitmap.h"
#include "platform/memory/large_block.h"

PersistentPicture::PersistentPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PersistentPicture::SetBackColor(const QColor& colour) {
    backColor_ = colour;
    Clear();
}

void PersistentPicture::SetPictureSize(int width, int height) {
    // A hidden widget gets its resize event only when shown: the picture follows the size at once.
    resize(width, height);
    if (image_.size() != size()) {
        Clear();
    }
}

QvBitmap PersistentPicture::Bitmap() {
    return qvbitmap::DescribeImage(image_);
}

void PersistentPicture::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), image_, event->rect());
}

void PersistentPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (image_.size() != size()) {
        Clear();
    }
}

void PersistentPicture::Clear() {
    if (width() > 0 && height() > 0) {
        image_ = QImage(width(), height(), QImage::Format_RGB32);
        // A picture's size may be near 4096 x 4096: tens of megabytes filled at once.
        qvmem::AdviseLargeBlock(image_.bits(), static_cast<size_t>(image_.sizeInBytes()));
        image_.fill(backColor_);
    } else {
        image_ = QImage();
    }
    update();
}
