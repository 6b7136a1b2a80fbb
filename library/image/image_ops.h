#pragma once

// Tinting and the colour-key composite of the simulator's picture.

#include <cstdint>

#include "library/image/image_store.h"

namespace qvlib {

// Multiplies every pixel by the colour, channel by channel (255 keeps a channel, 0 clears it).
void Colorize(Image& image, Rgb colour);

// Where the mask's pixel (j, i) is the key colour, the image's pixel (j, i) becomes the source's
// pixel (x + j, y + i), or the fill colour where that lies outside the source. Pixels outside the
// mask never match.
void MakeTransparent(Image& image, const Image& mask, const Image& source, int32_t x, int32_t y, Rgb key,
                     Rgb fill);

}  // namespace qvlib
