#include "library/image/image_store.h"

#include <new>

namespace qvlib {

uint8_t* Image::PixelBytes() {
    if (!pixels_) {
        return nullptr;
    }
    if (pixels_.use_count() > 1) {
        pixels_ = std::make_shared<ByteBuffer>(*pixels_);
    }
    return pixels_->data();
}

void Image::Resize(uint32_t width, uint32_t height) {
    const uint64_t bytes = uint64_t{width} * height * 3;
    if (bytes > UINT32_MAX) {
        throw std::bad_alloc();
    }
    if (bytes == 0) {
        pixels_.reset();
    } else if (!pixels_ || pixels_.use_count() > 1) {
        // The old contents are not wanted, so shared pixels are left to their other owners uncopied.
        auto fresh = std::make_shared<ByteBuffer>();
        fresh->Resize(static_cast<uint32_t>(bytes));
        pixels_ = std::move(fresh);
    } else {
        pixels_->Resize(static_cast<uint32_t>(bytes));
    }
    width_ = width;
    height_ = height;
}

}  // namespace qvlib
