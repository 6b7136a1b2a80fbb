#pragma once

// The image text form: Base64, without trailing "=", of the image bytes (version 1, width and height
// big-endian in two bytes each, then the pixels as red, green, blue).
//
// A picture's text may be tens of millions of characters, so it is written straight into the
// caller's units and read straight from them, with no copy of the text or of the bytes between.

#include <cstddef>
#include <cstdint>

#include "library/image/image_store.h"

namespace qvlib {

// Sizes of 4096 or more have no text form.
constexpr uint32_t kImageSizeLimit = 4096;

// The number of characters of the image's text form: 0 when a size is 0 or not below the limit.
size_t ImageTextLength(const Image& image);
// Writes the image's text form, ImageTextLength(image) code units, to out.
void WriteImageText(const Image& image, char16_t* out);

// The image that count code units of text describe, or the empty image when they are not a valid
// image. Each code unit is narrowed to its low byte; the text ends at its first zero byte.
Image ImageFromText(const char16_t* units, size_t count);

}  // namespace qvlib
