#include "library/image/image_text.h"

#include <array>
#include <cstring>
#include <new>

#include "platform/strings/bstr.h"

namespace qvlib {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kHeaderSize = 5;
constexpr uint8_t kVersion = 1;

constexpr std::array<uint8_t, 256> DecodingTable() {
    std::array<uint8_t, 256> table{};  // everything outside the alphabet counts as 0
    for (uint8_t i = 0; i < 64; ++i) {
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDecoding = DecodingTable();

}  // namespace

ByteBuffer ImageBytes(const Image& image) {
    ByteBuffer bytes;
    if (image.width() == 0 || image.height() == 0 || image.width() >= kImageSizeLimit ||
        image.height() >= kImageSizeLimit) {
        return bytes;
    }
    bytes.Push(kVersion);
    bytes.Push16BigEndian(static_cast<uint16_t>(image.width()));
    bytes.Push16BigEndian(static_cast<uint16_t>(image.height()));
    bytes.Append(image.pixels());
    return bytes;
}

Image ImageFromBytes(const ByteBuffer& bytes) {
    Image image;
    if (bytes.size() < kHeaderSize || bytes[0] != kVersion) {
        return image;
    }
    const uint32_t width = bytes.Read16BigEndian(1);
    const uint32_t height = bytes.Read16BigEndian(3);
    if (width >= kImageSizeLimit || height >= kImageSizeLimit) {
        return image;
    }
    // Below 4096 x 4096 x 3, so no overflow; checked before anything is allocated.
    const uint32_t pixelBytes = width * height * 3;
    if (bytes.size() - kHeaderSize < pixelBytes) {
        return image;
    }
    image.Resize(width, height);
    if (pixelBytes != 0) {
        std::memcpy(image.PixelBytes(), bytes.data() + kHeaderSize, pixelBytes);
    }
    return image;
}

std::string Base64Encode(const ByteBuffer& bytes) {
    const uint64_t n = bytes.size();
    std::string text;
    text.reserve((8 * n + 5) / 6);
    const uint8_t* b = bytes.data();
    uint32_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        text += kAlphabet[b[i] >> 2];
        text += kAlphabet[((b[i] << 4) & 0x3F) | (b[i + 1] >> 4)];
        text += kAlphabet[((b[i + 1] << 2) & 0x3F) | (b[i + 2] >> 6)];
        text += kAlphabet[b[i + 2] & 0x3F];
    }
    const uint32_t rest = bytes.size() - i;
    if (rest > 0) {
        const uint8_t b1 = rest > 1 ? b[i + 1] : 0;
        text += kAlphabet[b[i] >> 2];
        text += kAlphabet[((b[i] << 4) & 0x3F) | (b1 >> 4)];
        if (rest > 1) {
            text += kAlphabet[(b1 << 2) & 0x3F];
        }
    }
    return text;
}

ByteBuffer Base64Decode(const std::string& text) {
    ByteBuffer bytes;
    const size_t q = text.size();
    if (q == 0) {
        return bytes;
    }
    if (q > (uint64_t{UINT32_MAX} * 8 - 7) / 6) {
        throw std::bad_alloc();
    }
    bytes.Resize(static_cast<uint32_t>((6 * uint64_t{q} + 7) / 8));
    uint8_t* out = bytes.data();
    auto value = [&](size_t i) -> uint8_t { return i < q ? kDecoding[static_cast<uint8_t>(text[i])] : 0; };
    for (size_t i = 0; i < q; i += 4) {
        const uint8_t c0 = value(i), c1 = value(i + 1), c2 = value(i + 2), c3 = value(i + 3);
        *out++ = static_cast<uint8_t>((c0 << 2) | ((c1 >> 4) & 3));
        if (i + 1 < q) {
            *out++ = static_cast<uint8_t>((c1 << 4) | ((c2 >> 2) & 0xF));
        }
        if (i + 2 < q) {
            *out++ = static_cast<uint8_t>((c2 << 6) | c3);
        }
    }
    return bytes;
}

std::u16string ImageText(const Image& image) {
    return qvstr::WidenString(Base64Encode(ImageBytes(image)));
}

Image ImageFromText(const std::u16string& text) {
    std::string narrow = qvstr::NarrowString(text);
    narrow.resize(std::strlen(narrow.c_str()));
    return ImageFromBytes(Base64Decode(narrow));
}

}  // namespace qvlib
