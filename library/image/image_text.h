#pragma once

// The image text form: Base64, without trailing "=", of the image bytes (version 1, width and height
// big-endian in two bytes each, then the pixels as red, green, blue).

#include <cstdint>
#include <string>

#include "library/base/byte_buffer.h"
#include "library/image/image_store.h"

namespace qvlib {

// Sizes of 4096 or more have no text form.
constexpr uint32_t kImageSizeLimit = 4096;

// The image bytes; none when a size is 0 or not below the limit.
ByteBuffer ImageBytes(const Image& image);
// The image the bytes describe, or the empty image when they are not a valid image.
Image ImageFromBytes(const ByteBuffer& bytes);

// n bytes give (8n + 5) / 6 characters.
std::string Base64Encode(const ByteBuffer& bytes);
// q characters give (6q + 7) / 8 bytes; characters outside the alphabet count as 0.
ByteBuffer Base64Decode(const std::string& text);

std::u16string ImageText(const Image& image);
// The text's code units are narrowed to bytes; the text ends at its first zero byte.
Image ImageFromText(const std::u16string& text);

}  // namespace qvlib
