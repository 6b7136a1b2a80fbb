#include "library/image/image_ops.h"

#include <algorithm>

namespace qvlib {

void Colorize(Image& image, Rgb colour) {
    if (colour == Rgb{255, 255, 255} || image.ByteCount() == 0) {
        return;
    }
    // 255 becomes 256, so a full channel keeps its value exactly.
    const uint32_t factor[3] = {colour.red * 256u / 255u, colour.green * 256u / 255u,
                                colour.blue * 256u / 255u};
    uint8_t* p = image.PixelBytes();
    uint8_t* const end = p + image.ByteCount();
    for (; p != end; p += 3) {
        p[0] = static_cast<uint8_t>((p[0] * factor[0]) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * factor[1]) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * factor[2]) >> 8);
    }
}

void MakeTransparent(Image& image, const Image& mask, const Image& source, int32_t x, int32_t y, Rgb key,
                     Rgb fill) {
    // Only the part of the image that the mask covers can match.
    const uint32_t width = std::min(image.width(), mask.width());
    const uint32_t height = std::min(image.height(), mask.height());
    if (width == 0 || height == 0) {
        return;
    }
    // The image's pixels are taken for writing at the first match only: until then they may stay
    // shared (with the mask, among others), and a picture without key pixels is never copied.
    uint8_t* out = nullptr;
    const size_t stride = size_t{image.width()} * 3;
    for (uint32_t i = 0; i < height; ++i) {
        const uint8_t* m = mask.Row(i);
        const int64_t sy = int64_t{y} + i;
        const bool rowInSource = sy >= 0 && sy < source.height();
        const uint8_t* sourceRow = rowInSource ? source.Row(static_cast<uint32_t>(sy)) : nullptr;
        for (uint32_t j = 0; j < width; ++j, m += 3) {
            if (m[0] != key.red || m[1] != key.green || m[2] != key.blue) {
                continue;
            }
            if (!out) {
                out = image.PixelBytes();
            }
            uint8_t* p = out + i * stride + size_t{j} * 3;
            const int64_t sx = int64_t{x} + j;
            Rgb from = fill;
            if (rowInSource && sx >= 0 && sx < source.width()) {
                const uint8_t* s = sourceRow + sx * 3;
                from = Rgb{s[0], s[1], s[2]};
            }
            p[0] = from.red;
            p[1] = from.green;
            p[2] = from.blue;
        }
    }
}

}  // namespace qvlib
