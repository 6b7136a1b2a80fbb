// The image family: the current image, its text form, the caller's bitmaps, tinting, the colour-key
// composite and the cache of named images.

#include <new>

#include "library/exports/export.h"
#include "library/exports/library_state.h"
#include "library/exports/qvlib_api.h"
#include "library/image/image_bitmap.h"
#include "library/image/image_ops.h"
#include "library/image/image_text.h"
#include "platform/bitmap/bitmap.h"
#include "platform/strings/bstr.h"

namespace {

using qvlib::Image;
using qvlib::Rgb;
using qvlib::State;

std::u16string Text(BSTR* text) {
    return qvstr::FromBstr(text ? *text : nullptr);
}

// Colour components come from the low byte of each argument.
Rgb Colour(int32_t red, int32_t green, int32_t blue) {
    return Rgb{static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF),
               static_cast<uint8_t>(blue & 0xFF)};
}

// Makes the current image the one made by make; when memory runs out it becomes empty.
template <typename Make>
void ReplaceCurrentImage(Make make) {
    Image& current = State().currentImage;
    try {
        current = make();
    } catch (const std::bad_alloc&) {
        current = Image();
    }
}

}  // namespace

QV_EXPORT void SaveImage(BSTR* text) {
    if (!text) {
        return;
    }
    const Image& current = State().currentImage;
    // Written in place into the new string; out of memory, the caller's string stays as it was.
    BSTR fresh = SysAllocStringLen(nullptr, static_cast<uint32_t>(qvlib::ImageTextLength(current)));
    if (!fresh) {
        return;
    }
    qvlib::WriteImageText(current, fresh);
    SysFreeString(*text);
    *text = fresh;
}

QV_EXPORT void LoadImage(BSTR* text) {
    const BSTR units = text ? *text : nullptr;
    ReplaceCurrentImage([&] { return qvlib::ImageFromText(units, SysStringLen(units)); });
}

QV_EXPORT void GetImageSizes(int32_t* width, int32_t* height) {
    const Image& current = State().currentImage;
    if (width) {
        *width = static_cast<int32_t>(current.width());
    }
    if (height) {
        *height = static_cast<int32_t>(current.height());
    }
}

QV_EXPORT void GetImage(void* bitmap) {
    qvlib::WriteToBitmap(State().currentImage, static_cast<const QvBitmap*>(bitmap));
}

QV_EXPORT void SetImage(void* bitmap) {
    ReplaceCurrentImage([&] { return qvlib::ReadFromBitmap(static_cast<const QvBitmap*>(bitmap)); });
}

QV_EXPORT void ResetImage() {
    State().currentImage.Reset();
}

QV_EXPORT void ColorizeImage(int32_t red, int32_t green, int32_t blue) {
    try {
        qvlib::Colorize(State().currentImage, Colour(red, green, blue));
    } catch (const std::bad_alloc&) {
        // Out of memory for pixels of its own: the image stays as it was.
    }
}

QV_EXPORT void CacheImage(BSTR* name) {
    auto& state = State();
    try {
        // Shares the current image's pixels until either is changed.
        Image copy = state.currentImage;
        state.imageCache.Lookup(Text(name)) = std::move(copy);
    } catch (const std::bad_alloc&) {
        // Out of memory: the cache stays as it was.
    }
}

QV_EXPORT void UncacheImage(BSTR* name) {
    ReplaceCurrentImage([&] { return State().imageCache.Lookup(Text(name)); });
}

QV_EXPORT void MakeTransparentImage(BSTR* maskName, BSTR* sourceName, int32_t x, int32_t y, int32_t keyRed,
                                    int32_t keyGreen, int32_t keyBlue, int32_t fillRed, int32_t fillGreen,
                                    int32_t fillBlue) {
    auto& state = State();
    try {
        const Image& mask = state.imageCache.Lookup(Text(maskName));
        const Image& source = state.imageCache.Lookup(Text(sourceName));
        qvlib::MakeTransparent(state.currentImage, mask, source, x, y, Colour(keyRed, keyGreen, keyBlue),
                               Colour(fillRed, fillGreen, fillBlue));
    } catch (const std::bad_alloc&) {
        // Out of memory while naming a new cache entry: nothing was composed.
    }
}
