#pragma once

// Describes a QImage's pixels as a bitmap for the shared library's image exports. For the GUI only:
// the library itself never includes Qt.

#include <QImage>

#include "platform/bitmap/bitmap.h"

namespace qvbitmap {

// The image is made Format_RGB32 (0xffRRGGBB: blue, green, red, 0xff in memory) and described top
// down. The descriptor points into the image: it is valid while the image is neither changed in size
// nor copied and changed. A null image gives a descriptor the library treats as no picture.
inline QvBitmap DescribeImage(QImage& image) {
    if (image.isNull()) {
        return QvBitmap{0, 0, 0, nullptr};
    }
    if (image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    return QvBitmap{image.width(), -image.height(), static_cast<int32_t>(image.bytesPerLine()), image.bits()};
}

}  // namespace qvbitmap
