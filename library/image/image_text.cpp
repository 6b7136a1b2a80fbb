#include "library/image/image_text.h"

#include <algorithm>
#include <array>

namespace qvlib {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kHeaderSize = 5;
constexpr uint8_t kVersion = 1;
// The header and the first pixel byte: the first two whole groups of three bytes, eight characters.
constexpr size_t kLeadBytes = 6;
constexpr size_t kLeadChars = 8;

constexpr std::array<uint8_t, 256> DecodingTable() {
    std::array<uint8_t, 256> table{};  // everything outside the alphabet counts as 0
    for (uint8_t i = 0; i < 64; ++i) {
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDecoding = DecodingTable();

bool HasTextForm(const Image& image) {
    return image.width() != 0 && image.height() != 0 && image.width() < kImageSizeLimit &&
           image.height() < kImageSizeLimit;
}

// n bytes give (8n + 5) / 6 characters.
size_t EncodedLength(size_t n) {
    return (8 * n + 5) / 6;
}

// Encodes n bytes; a last group of one byte gives two characters, of two bytes three.
char16_t* Encode(const uint8_t* b, size_t n, char16_t* out) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        *out++ = static_cast<char16_t>(kAlphabet[b[i] >> 2]);
        *out++ = static_cast<char16_t>(kAlphabet[((b[i] << 4) & 0x3F) | (b[i + 1] >> 4)]);
        *out++ = static_cast<char16_t>(kAlphabet[((b[i + 1] << 2) & 0x3F) | (b[i + 2] >> 6)]);
        *out++ = static_cast<char16_t>(kAlphabet[b[i + 2] & 0x3F]);
    }
    const size_t rest = n - i;
    if (rest > 0) {
        const uint8_t b1 = rest > 1 ? b[i + 1] : 0;
        *out++ = static_cast<char16_t>(kAlphabet[b[i] >> 2]);
        *out++ = static_cast<char16_t>(kAlphabet[((b[i] << 4) & 0x3F) | (b1 >> 4)]);
        if (rest > 1) {
            *out++ = static_cast<char16_t>(kAlphabet[(b1 << 2) & 0x3F]);
        }
    }
    return out;
}

// q characters give (6q + 7) / 8 bytes.
size_t DecodedLength(size_t q) {
    return (6 * q + 7) / 8;
}

uint8_t Value(char16_t unit) {
    return kDecoding[unit & 0xFF];
}

// Decodes the first count of the bytes that q characters give (count <= DecodedLength(q)). A
// missing character of the last group counts as 0.
void Decode(const char16_t* text, size_t q, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; count >= 3 && i + 4 <= q; i += 4, count -= 3) {
        const uint8_t c0 = Value(text[i]), c1 = Value(text[i + 1]), c2 = Value(text[i + 2]),
                      c3 = Value(text[i + 3]);
        *out++ = static_cast<uint8_t>((c0 << 2) | ((c1 >> 4) & 3));
        *out++ = static_cast<uint8_t>((c1 << 4) | ((c2 >> 2) & 0xF));
        *out++ = static_cast<uint8_t>((c2 << 6) | c3);
    }
    if (count == 0) {
        return;
    }
    const auto value = [&](size_t k) -> uint8_t { return k < q ? Value(text[k]) : 0; };
    const uint8_t c0 = value(i), c1 = value(i + 1), c2 = value(i + 2), c3 = value(i + 3);
    const uint8_t group[3] = {static_cast<uint8_t>((c0 << 2) | ((c1 >> 4) & 3)),
                              static_cast<uint8_t>((c1 << 4) | ((c2 >> 2) & 0xF)),
                              static_cast<uint8_t>((c2 << 6) | c3)};
    std::copy(group, group + std::min<size_t>(count, 3), out);
}

}  // namespace

size_t ImageTextLength(const Image& image) {
    return HasTextForm(image) ? EncodedLength(kHeaderSize + size_t{image.ByteCount()}) : 0;
}

void WriteImageText(const Image& image, char16_t* out) {
    if (!HasTextForm(image)) {
        return;
    }
    // The header and the first pixel byte make two whole groups; the other pixels follow them.
    const uint8_t* pixels = image.Bytes();
    const uint8_t lead[kLeadBytes] = {kVersion,
                                      static_cast<uint8_t>(image.width() >> 8),
                                      static_cast<uint8_t>(image.width() & 0xFF),
                                      static_cast<uint8_t>(image.height() >> 8),
                                      static_cast<uint8_t>(image.height() & 0xFF),
                                      pixels[0]};
    out = Encode(lead, kLeadBytes, out);
    Encode(pixels + 1, image.ByteCount() - 1, out);
}

Image ImageFromText(const char16_t* units, size_t count) {
    Image image;
    const size_t q =
        units ? static_cast<size_t>(
                    std::find_if(units, units + count, [](char16_t unit) { return (unit & 0xFF) == 0; }) -
                    units)
              : 0;
    const size_t available = DecodedLength(q);
    if (q == 0 || available < kHeaderSize) {
        return image;
    }
    uint8_t lead[kLeadBytes] = {};
    Decode(units, q, lead, std::min(available, kLeadBytes));
    const uint32_t width = (uint32_t{lead[1]} << 8) | lead[2];
    const uint32_t height = (uint32_t{lead[3]} << 8) | lead[4];
    if (lead[0] != kVersion || width >= kImageSizeLimit || height >= kImageSizeLimit) {
        return image;
    }
    // Below 4096 x 4096 x 3, so no overflow; checked before anything is allocated.
    const size_t pixelBytes = size_t{width} * height * 3;
    if (available - kHeaderSize < pixelBytes) {
        return image;
    }
    image.Resize(width, height);
    if (pixelBytes != 0) {
        uint8_t* out = image.PixelBytes();
        // The first pixel byte ends the second group; the others start at the third.
        out[0] = lead[kLeadBytes - 1];
        Decode(units + kLeadChars, q - kLeadChars, out + 1, pixelBytes - 1);
    }
    return image;
}

}  // namespace qvlib
