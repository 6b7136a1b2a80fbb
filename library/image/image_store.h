#pragma once

// The current image and the cache of named images.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "library/base/byte_buffer.h"

namespace qvlib {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Pixels as red, green, blue bytes, rows from the top and pixels from the left. The empty image is
// 0 x 0 with no pixels.
//
// Copies share their pixels until one of them is written to: a picture moves between the current
// image and the cache many times for every time its pixels change, and it may be tens of megabytes.
class Image {
  public:
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t ByteCount() const { return pixels_ ? pixels_->size() : 0; }
    // The pixel bytes for reading; null for an image without pixels.
    const uint8_t* Bytes() const { return pixels_ ? pixels_->data() : nullptr; }
    // The pixel bytes for writing: a copy of its own first when they are shared.
    uint8_t* PixelBytes();

    // Sets both sizes and makes room for their pixels (contents undefined until written). Throws
    // std::bad_alloc when the pixels would not fit a buffer.
    void Resize(uint32_t width, uint32_t height);
    void Reset() { Resize(0, 0); }

    bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // For pixels inside the image only.
    Rgb PixelAt(uint32_t x, uint32_t y) const {
        const uint8_t* p = Bytes() + Offset(x, y);
        return Rgb{p[0], p[1], p[2]};
    }
    // The first byte of row y, for rows inside the image only.
    const uint8_t* Row(uint32_t y) const { return Bytes() + Offset(0, y); }

  private:
    size_t Offset(uint32_t x, uint32_t y) const { return (size_t{x} + size_t{y} * width_) * 3; }

    std::shared_ptr<ByteBuffer> pixels_;  // none until the first pixels; never changed while shared
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

// Images by name. Names are compared code unit by code unit, case-sensitive; entries are never
// removed.
class ImageCache {
  public:
    // The entry of that name, created empty when absent.
    Image& Lookup(const std::u16string& name) { return entries_[name]; }

  private:
    std::map<std::u16string, Image> entries_;
};

}  // namespace qvlib
