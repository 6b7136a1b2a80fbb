// A QImage described as a bitmap, moved through the real libQVLib.so's image exports.

#include <gtest/gtest.h>

#include <QImage>

#include "app/qvlib/qvlib.h"
#include "platform/bitmap/qimage_bitmap.h"

namespace {

// Each source format goes through DescribeImage, which converts it to Format_RGB32 in place, then
// into the library and back out.
TEST(QImageBitmap, PicturesCrossTheLibraryUnchanged) {
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        SCOPED_TRACE(format);
        QImage picture(4, 3, format);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                picture.setPixel(x, y, qRgb(x * 60, y * 100, 255 - x * y * 20));
            }
        }
        // The expected picture is taken before DescribeImage converts it, and as RGB32 so it
        // compares directly with the RGB32 copy read back.
        const QImage original = picture.convertToFormat(QImage::Format_RGB32);
        QvBitmap in = qvbitmap::DescribeImage(picture);
        QVLib::SetImage(&in);
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);

        int32_t width = 0, height = 0;
        QVLib::GetImageSizes(&width, &height);
        ASSERT_EQ(width, 4);
        ASSERT_EQ(height, 3);
        QImage copy(width, height, QImage::Format_RGB32);
        // Black first, so any pixel GetImage failed to write would differ from the original.
        copy.fill(Qt::black);
        QvBitmap out = qvbitmap::DescribeImage(copy);
        QVLib::GetImage(&out);
        EXPECT_EQ(copy, original);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(qAlpha(copy.pixel(x, y)), 255);
            }
        }
    }
}

// A 1x1 picture is set first, so sizes of zero can only come from the null image replacing it.
TEST(QImageBitmap, ANullImageIsNoPicture) {
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QvBitmap in = qvbitmap::DescribeImage(picture);
    QVLib::SetImage(&in);
    QImage none;
    QvBitmap empty = qvbitmap::DescribeImage(none);
    QVLib::SetImage(&empty);
    // Starting from -1 shows that GetImageSizes really wrote both values.
    int32_t width = -1, height = -1;
    QVLib::GetImageSizes(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

}  // namespace
