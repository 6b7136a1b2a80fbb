/*
 * Converts between the image's three-byte red, green, blue pixels and the caller's bitmap's
 * four-byte blue, green, red, unused pixels. Both directions walk rows through RowFromTop, so the
 * bitmap's row order does not change the image. Writing keeps the bitmap's size and touches only
 * the overlap; reading sizes the image from the bitmap.
 */
#include "library/image/image_bitmap.h"

#include <algorithm>

namespace qvlib {

namespace {

// The fourth byte of a pixel: ignored by the picture, and opaque for bitmaps that do look at it.
constexpr uint8_t kUnusedByte = 0xFF;

}  // namespace

void WriteToBitmap(const Image& image, const QvBitmap* bitmap) {
    if (!qvbitmap::IsUsable(bitmap)) {
        return;
    }
    // Clipped to both sizes: a 10 x 4 image written into a 6 x 8 bitmap fills 6 x 4 pixels.
    const uint32_t width = std::min<uint32_t>(image.width(), static_cast<uint32_t>(bitmap->width));
    const int64_t height = std::min<int64_t>(image.height(), qvbitmap::Rows(*bitmap));
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* out = qvbitmap::RowFromTop(*bitmap, y);
        const uint8_t* in = image.Row(static_cast<uint32_t>(y));
        for (uint32_t x = 0; x < width; ++x, in += 3) {
            *out++ = in[2];
            *out++ = in[1];
            *out++ = in[0];
            *out++ = kUnusedByte;
        }
    }
}

Image ReadFromBitmap(const QvBitmap* bitmap) {
    Image image;
    if (!qvbitmap::IsUsable(bitmap)) {
        return image;
    }
    const auto width = static_cast<uint32_t>(bitmap->width);
    const auto height = static_cast<uint32_t>(qvbitmap::Rows(*bitmap));
    image.Resize(width, height);
    uint8_t* out = image.PixelBytes();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = qvbitmap::RowFromTop(*bitmap, y);
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return image;
}

}  // namespace qvlib
