#include "library/image/image_ops.h"

namespace qvlib {

void Colorize(Image& image, Rgb colour) {
    if (colour == Rgb{255, 255, 255}) {
        return;
    }
    // 255 becomes 256, so a full channel keeps its value exactly.
    const uint32_t factor[3] = {colour.red * 256u / 255u, colour.green * 256u / 255u,
                                colour.blue * 256u / 255u};
    uint8_t* p = image.PixelBytes();
    const uint32_t count = image.pixels().size();
    for (uint32_t i = 0; i < count; ++i) {
        p[i] = static_cast<uint8_t>((p[i] * factor[i % 3]) >> 8);
    }
}

void MakeTransparent(Image& image, const Image& mask, const Image& source, int32_t x, int32_t y, Rgb key,
                     Rgb fill) {
    for (uint32_t i = 0; i < image.height(); ++i) {
        for (uint32_t j = 0; j < image.width(); ++j) {
            if (!mask.Contains(j, i) || !(mask.PixelAt(j, i) == key)) {
                continue;
            }
            const int64_t sx = int64_t{x} + j;
            const int64_t sy = int64_t{y} + i;
            image.SetPixel(j, i,
                           source.Contains(sx, sy)
                               ? source.PixelAt(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy))
                               : fill);
        }
    }
}

}  // namespace qvlib
