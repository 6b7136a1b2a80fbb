#include "library/image/image_store.h"

#include <new>

namespace qvlib {

void Image::Resize(uint32_t width, uint32_t height) {
    const uint64_t bytes = uint64_t{width} * height * 3;
    if (bytes > UINT32_MAX) {
        throw std::bad_alloc();
    }
    pixels_.Resize(static_cast<uint32_t>(bytes));
    width_ = width;
    height_ = height;
}

}  // namespace qvlib
