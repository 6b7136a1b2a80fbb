#pragma once

namespace qvlib {

// The current image and the cache of named images.
class Image {};
class ImageCache {};

}  // namespace qvlib
