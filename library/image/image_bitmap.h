#pragma once

// Moving the current image to and from a caller's bitmap.

#include "library/image/image_store.h"
#include "platform/bitmap/bitmap.h"

namespace qvlib {

// Writes the image into the bitmap from its top-left corner. The bitmap keeps its size: only the
// pixels that both have are written, and the rest of the bitmap stays as it was.
void WriteToBitmap(const Image& image, const QvBitmap* bitmap);

// The bitmap's picture; the empty image for a null or unusable bitmap. Top-down and bottom-up
// bitmaps of the same picture give the same image.
Image ReadFromBitmap(const QvBitmap* bitmap);

}  // namespace qvlib
