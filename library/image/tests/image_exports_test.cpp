// The image family through the real libQVLib.so, with caller-owned bitmaps and texts checked against
// OpenSSL's Base64.

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/qvlib/qvlib.h"
#include "platform/bitmap/bitmap.h"
#include "platform/strings/bstr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Channels are stored red, green, blue, in the order the text form writes them; the defaulted
// equality lets EXPECT_EQ compare pixels.
struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// gtest prints a value when a check fails. int{} makes each channel print as a number rather than
// as a character.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
}

// A picture as rows from the top.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgb> pixels;

    // Pixels are stored row after row, so the pixel at (x, y) has index y * width + x; for example
    // (2, 1) in a 3-wide picture is pixels[5].
    Rgb at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// Prints the size, then every pixel, so a failed EXPECT_EQ on two pictures shows where they
// differ.
std::ostream& operator<<(std::ostream& out, const Picture& p) {
    out << p.width << "x" << p.height << " {";
    for (const auto& c : p.pixels) {
        out << c;
    }
    return out << "}";
}

// Each channel depends on x, on y or on both, and wraps modulo 256 through the cast. A swapped
// channel, row or column therefore shows up; for example (1, 2) gives red 43, green 107 and blue
// 237.
Picture Gradient(int32_t width, int32_t height) {
    Picture p{width, height, {}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            p.pixels.push_back(Rgb{static_cast<uint8_t>(x * 40 + 3), static_cast<uint8_t>(y * 50 + 7),
                                   static_cast<uint8_t>(x * 11 + y * 13 + 200)});
        }
    }
    return p;
}

// Memory for a bitmap of the given shape, with every byte set to fill.
struct BitmapMemory {
    // A negative height marks a top-down bitmap, and the stride is width * 4 plus padding. The
    // fill byte, 0xEE by default, marks every byte the library did not write.
    BitmapMemory(int32_t width, int32_t height, bool topDown, int32_t padding = 0, uint8_t fill = 0xEE)
        : bytes(static_cast<size_t>((width * 4 + padding) * height), fill) {
        bitmap = QvBitmap{width, topDown ? -height : height, width * 4 + padding, bytes.data()};
    }
    // Maps a row counted from the top to its stored row. In a bottom-up bitmap of 3 rows, yFromTop
    // 0 is stored row 2, at offset 2 * stride + x * 4.
    uint8_t* pixel(int32_t x, int32_t yFromTop) {
        const int32_t rows = bitmap.height < 0 ? -bitmap.height : bitmap.height;
        const int32_t stored = bitmap.height < 0 ? yFromTop : rows - 1 - yFromTop;
        return bytes.data() + stored * bitmap.stride + x * 4;
    }
    // bitmap.data points into bytes, so the bitmap can only be used while this object lives.
    std::vector<uint8_t> bytes;
    QvBitmap bitmap{};
};

// The 8 bytes of row padding mean the library must step by the stride rather than by width * 4.
// Bytes are laid out blue, green, red, then a fourth byte.
void SetCurrent(const Picture& p, bool topDown = true) {
    BitmapMemory memory(p.width, p.height, topDown, 8);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            uint8_t* px = memory.pixel(x, y);
            px[0] = p.at(x, y).b;
            px[1] = p.at(x, y).g;
            px[2] = p.at(x, y).r;
            px[3] = 0x5A;  // ignored
        }
    }
    QVLib::SetImage(&memory.bitmap);
}

// Asks for the sizes first; a zero size gives a picture with no pixels, which equals kEmpty when
// both sizes are 0.
Picture Current() {
    Picture p;
    QVLib::GetImageSizes(&p.width, &p.height);
    if (p.width == 0 || p.height == 0) {
        return p;
    }
    // Reads top-down without padding into 0xEE-filled memory, so a pixel the library skipped fails
    // the fourth-byte check against 0xFF.
    BitmapMemory memory(p.width, p.height, true);
    QVLib::GetImage(&memory.bitmap);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = memory.pixel(x, y);
            EXPECT_EQ(px[3], 0xFF);
            p.pixels.push_back(Rgb{px[2], px[1], px[0]});
        }
    }
    return p;
}

// The string starts as "previous", so the check sees whether SaveImage replaced it, including with
// the empty text.
std::u16string SaveText() {
    qvstr::OwnedBstr text(u"previous");
    QVLib::SaveImage(text.address());
    return text.units();
}

void LoadText(const std::u16string& units) {
    qvstr::OwnedBstr text(units);
    QVLib::LoadImage(text.address());
}

// Standard Base64 with the padding taken off.
std::u16string Base64(const Bytes& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    while (!out.empty() && out.back() == '=') {
        out.pop_back();
    }
    return qvstr::WidenString(out);
}

// Version 1, then width and height big-endian. A 1x1 picture starts 01 00 01 00 01, then its
// pixels as red, green, blue.
Bytes ImageBytes(const Picture& p) {
    Bytes bytes{1, static_cast<uint8_t>(p.width >> 8), static_cast<uint8_t>(p.width),
                static_cast<uint8_t>(p.height >> 8), static_cast<uint8_t>(p.height)};
    for (const auto& c : p.pixels) {
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
    }
    return bytes;
}

// Zero sizes and no pixels: what Current and ReadByTheRules give for the empty image.
const Picture kEmpty{};
const Picture kRed{1, 1, {{255, 0, 0}}};

// 01 00 01 00 01 FF 00 00 is the header of a 1x1 image followed by one red pixel, and its unpadded
// Base64 is the 11 characters compared here.
TEST(ImageText, TheOneRedPixel) {
    SetCurrent(kRed);
    EXPECT_EQ(SaveText(), u"AQABAAH/AAA");
    EXPECT_EQ(Base64({0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x00, 0x00}), u"AQABAAH/AAA");
    QVLib::ResetImage();
    LoadText(u"AQABAAH/AAA");
    EXPECT_EQ(Current(), kRed);
}

TEST(ImageText, PicturesRoundTripThroughTheirText) {
    // 4095 is the largest size below the limit; pictures one pixel high or wide check that rows
    // and columns are not swapped.
    for (const auto& picture : {Gradient(7, 5), Gradient(1, 9), Gradient(4095, 1), Gradient(1, 4095)}) {
        SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height);
        SetCurrent(picture);
        const std::u16string text = SaveText();
        EXPECT_EQ(text, Base64(ImageBytes(picture)));
        QVLib::ResetImage();
        LoadText(text);
        EXPECT_EQ(Current(), picture);
        // Saving the loaded image again must give the very same text.
        EXPECT_EQ(SaveText(), text);
    }
}

TEST(ImageText, ReadingIsLenientWhereTheFormAllowsIt) {
    const std::u16string red = u"AQABAAH/AAA";
    std::u16string highBytes;
    for (char16_t c : red) {
        // Sets the high byte of each unit to 0x41 and keeps the low byte, so 'A' (0x41) becomes
        // 0x4141 and still reads as 'A'.
        highBytes += static_cast<char16_t>(c | 0x4100);
    }
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"the padded standard form", red + u"="},
        {"characters outside the alphabet count as 0", u"AQABAAH/A.*"},
        {"each code unit's high byte is dropped", highBytes},
        {"the text ends at its first zero byte", red + std::u16string(1, 0) + u"////"},
        {"a code unit whose low byte is zero ends it too", red + u"\u0100" + u"////"},
        {"further bytes are ignored", Base64({0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x12, 0x34})},
        {"the decoder's extra zero byte completes a text one byte short",
         Base64({0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x00})},
    };
    // The image is reset before each load, so only a load that produces the red pixel passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVLib::ResetImage();
        LoadText(c.text);
        EXPECT_EQ(Current(), kRed);
    }
}

// The reading rules taken literally, one step at a time, to hold the library's reader to.
Picture ReadByTheRules(const std::u16string& text) {
    std::string narrow;
    for (char16_t unit : text) {
        // A unit whose low byte is zero ends the text, whatever its high byte.
        if ((unit & 0xFF) == 0) {
            break;
        }
        narrow += static_cast<char>(unit & 0xFF);
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Positions past the end and characters outside the alphabet both count as 0.
    const auto value = [&](size_t i) -> uint32_t {
        const size_t at = i < narrow.size() ? alphabet.find(narrow[i]) : std::string::npos;
        return at == std::string::npos ? 0 : static_cast<uint32_t>(at);
    };
    Bytes bytes;
    // A group of four characters gives three bytes. A group cut after 1, 2 or 3 characters gives
    // 1, 2 or 3 bytes, with the missing characters counted as 0.
    for (size_t i = 0; i < narrow.size(); i += 4) {
        bytes.push_back(static_cast<uint8_t>((value(i) << 2) | ((value(i + 1) >> 4) & 3)));
        if (i + 1 < narrow.size()) {
            bytes.push_back(static_cast<uint8_t>((value(i + 1) << 4) | ((value(i + 2) >> 2) & 0xF)));
        }
        if (i + 2 < narrow.size()) {
            bytes.push_back(static_cast<uint8_t>((value(i + 2) << 6) | value(i + 3)));
        }
    }
    // That makes the byte count ceil(6n / 8) for n characters. For example, 10 characters give 3 +
    // 3 + 2 = 8 bytes.
    EXPECT_EQ(bytes.size(), (6 * narrow.size() + 7) / 8);
    // Fewer than the 5 header bytes, or a version other than 1, means no image.
    if (bytes.size() < 5 || bytes[0] != 1) {
        return kEmpty;
    }
    Picture p{(bytes[1] << 8) | bytes[2], (bytes[3] << 8) | bytes[4], {}};
    // Bytes beyond the pixels are ignored. A zero width or height needs no pixel bytes, so such a
    // header alone is an image.
    if (p.width >= 4096 || p.height >= 4096 || bytes.size() - 5 < size_t(p.width) * p.height * 3) {
        return kEmpty;
    }
    for (size_t i = 5; i < 5 + size_t(p.width) * p.height * 3; i += 3) {
        p.pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
    }
    return p;
}

TEST(ImageText, TextsCutOrExtendedAtEveryPlaceOfAGroupReadAsTheRulesSay) {
    for (const auto& picture : {Gradient(1, 1), Gradient(2, 3), Gradient(5, 4)}) {
        SetCurrent(picture);
        const std::u16string text = SaveText();
        std::vector<std::u16string> variants;
        // Cuts of 0 to 12 units cover every position inside a four-character group three times
        // over.
        for (size_t cut = 0; cut <= 12 && cut <= text.size(); ++cut) {
            variants.push_back(text.substr(0, text.size() - cut));
        }
        for (const char16_t* tail : {u"A", u"AB", u"ABC", u"ABCD", u"=", u"==", u"/+/+/"}) {
            variants.push_back(text + tail);
        }
        // Characters outside the alphabet inside the header and the first pixels.
        for (size_t at = 0; at < 10 && at < text.size(); ++at) {
            std::u16string damaged = text;
            damaged[at] = u'*';
            variants.push_back(damaged);
        }
        for (const std::u16string& variant : variants) {
            SCOPED_TRACE(testing::Message()
                         << picture.width << "x" << picture.height << ": " << qvstr::NarrowString(variant));
            // Red is set first, so a load that left the image unchanged would differ from the
            // expected result unless the rules also give red.
            SetCurrent(kRed);
            LoadText(variant);
            const Picture expected = ReadByTheRules(variant);
            EXPECT_EQ(Current(), expected);
        }
    }
}

TEST(ImageText, TextsThatAreNoImageLoadAsTheEmptyImage) {
    // The 8 bytes of a valid 1x1 red image; the cases below change them.
    const Bytes red{0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x00, 0x00};
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"version 2", Base64({0x02, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x00, 0x00})},
        {"width 4096", Base64({0x01, 0x10, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00})},
        {"height 4096", Base64({0x01, 0x00, 0x01, 0x10, 0x00, 0xFF, 0x00, 0x00})},
        {"sizes beyond the bytes present", Base64({0x01, 0x0F, 0xFF, 0x0F, 0xFF, 0xFF, 0x00, 0x00})},
        {"a pixel short", Base64({0x01, 0x00, 0x02, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00})},
        {"less than a header", u"AQAB"},
        {"the empty text", u""},
        {"a zero byte inside the header", std::u16string(u"AQ") + std::u16string(1, 0) + u"BAAH/AAA"},
    };
    // Each case has too few bytes or bad header values. For example, "a pixel short" declares 2x1,
    // which needs 6 pixel bytes, but has 4; "less than a header" decodes to 3 bytes; and the zero
    // byte leaves 2 characters, which give 2 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from red shows that a text which is no image replaces the current image with
        // the empty image, and that the empty image saves as the empty text.
        SetCurrent(kRed);
        LoadText(c.text);
        EXPECT_EQ(Current(), kEmpty);
        EXPECT_EQ(SaveText(), u"");
    }
    // A null string variable is the empty text.
    SetCurrent(kRed);
    BSTR none = nullptr;
    QVLib::LoadImage(&none);
    EXPECT_EQ(Current(), kEmpty);
}

TEST(ImageText, ImagesWithoutATextFormSaveAsEmptyText) {
    QVLib::ResetImage();
    EXPECT_EQ(SaveText(), u"");
    SetCurrent(Gradient(4096, 1));
    EXPECT_EQ(SaveText(), u"");
    // A zero-width image with a height is read as it stands and has no text either.
    LoadText(Base64({0x01, 0x00, 0x00, 0x00, 0x05}));
    // Starting at -1 shows that GetImageSizes wrote both values.
    int32_t width = -1, height = -1;
    QVLib::GetImageSizes(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(SaveText(), u"");
}

TEST(ImageColour, ColorizeScalesEachChannel) {
    // The expectations below match channel * factor / 256, rounded down, for factors below 255,
    // while 255 leaves a channel as it is. For example, 255 * 128 / 256 gives 127, and 254 * 254 /
    // 256 gives 252.
    const Picture start{3, 1, {{200, 100, 50}, {255, 255, 255}, {1, 128, 254}}};
    const struct {
        int32_t r, g, b;
        Picture expected;
    } cases[] = {
        {255, 255, 255, start},
        {0x7FFFFFFF, -1, 0x1FF, start},  // only the low byte counts
        {0, 0, 0, Picture{3, 1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {128, 255, 0, Picture{3, 1, {{100, 100, 0}, {127, 255, 0}, {0, 128, 0}}}},
        {255, 255, 254, Picture{3, 1, {{200, 100, 49}, {255, 255, 253}, {1, 128, 252}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        SetCurrent(start);
        QVLib::ColorizeImage(c.r, c.g, c.b);
        EXPECT_EQ(Current(), c.expected);
    }
}

// Caches whatever is current under the name, so the picture is set first.
void Cache(const char16_t* name, const Picture& p) {
    SetCurrent(p);
    qvstr::OwnedBstr n(name);
    QVLib::CacheImage(n.address());
}

void Compose(const char16_t* mask, const char16_t* source, int32_t x, int32_t y, Rgb key, Rgb fill) {
    qvstr::OwnedBstr m(mask), s(source);
    QVLib::MakeTransparentImage(m.address(), s.address(), x, y, key.r, key.g, key.b, fill.r, fill.g, fill.b);
}

TEST(ImageColour, MakeTransparentFillsKeyPixelsFromTheShiftedSource) {
    // K is the key colour, o a mask pixel that is not the key, and F the fill.
    constexpr Rgb K{0, 255, 0}, o{9, 9, 9}, F{1, 2, 3};
    constexpr Rgb a{10, 0, 0}, b{20, 0, 0}, c{30, 0, 0}, d{40, 0, 0}, e{50, 0, 0}, f{60, 0, 0};
    constexpr Rgb p{100, 100, 100};
    Cache(u"mask", Picture{3, 2, {K, K, o, K, o, K}});
    Cache(u"source", Picture{3, 2, {a, b, c, d, e, f}});
    Cache(u"small mask", Picture{2, 1, {K, K}});
    const Picture background{3, 2, {p, p, p, p, p, p}};
    const struct {
        const char* name;
        const char16_t* mask;
        int32_t x, y;
        Picture expected;
    } cases[] = {
        {"x = -1: column 0 takes the fill", u"mask", -1, 0, Picture{3, 2, {F, a, p, F, p, e}}},
        {"in place", u"mask", 0, 0, Picture{3, 2, {a, b, p, d, p, f}}},
        {"shifted down and right", u"mask", 1, 1, Picture{3, 2, {e, f, p, F, p, F}}},
        {"far off to the left", u"mask", INT32_MIN, INT32_MAX, Picture{3, 2, {F, F, p, F, p, F}}},
        {"outside a smaller mask nothing matches", u"small mask", 0, 0, Picture{3, 2, {a, b, p, p, p, p}}},
        {"an unknown mask matches nothing", u"never cached", 0, 0, background},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SetCurrent(background);
        Compose(t.mask, u"source", t.x, t.y, K, F);
        EXPECT_EQ(Current(), t.expected);
    }
    // An unknown source is an empty image: every key pixel takes the fill.
    SetCurrent(background);
    Compose(u"mask", u"no such source", 0, 0, K, F);
    EXPECT_EQ(Current(), (Picture{3, 2, {F, F, p, F, p, F}}));
}

TEST(ImageCache, EntriesAreWholeCopiesByExactName) {
    // Uncaching sets the current image from the entry and leaves the entry in place, as the
    // repeated uncache of "Light" below shows.
    Cache(u"Light", Gradient(3, 2));
    Cache(u"\u0141ight", kRed);  // not the same name as "Light" once narrowed
    QVLib::ResetImage();
    const auto uncache = [](const char16_t* name) {
        qvstr::OwnedBstr n(name);
        QVLib::UncacheImage(n.address());
        return Current();
    };
    EXPECT_EQ(uncache(u"Light"), Gradient(3, 2));
    EXPECT_EQ(uncache(u"\u0141ight"), kRed);
    // Names are matched exactly, so the lowercase name finds nothing and gives the empty image.
    EXPECT_EQ(uncache(u"light"), kEmpty);
    SetCurrent(kRed);
    EXPECT_EQ(uncache(u"never cached"), kEmpty);
    // Changing the current image leaves the cached copy alone.
    uncache(u"Light");
    QVLib::ColorizeImage(0, 0, 0);
    EXPECT_EQ(uncache(u"Light"), Gradient(3, 2));
    // A null name is the empty name.
    SetCurrent(kRed);
    QVLib::CacheImage(nullptr);
    QVLib::ResetImage();
    qvstr::OwnedBstr empty(u"");
    QVLib::UncacheImage(empty.address());
    EXPECT_EQ(Current(), kRed);
}

// The simulator draws a light by taking its picture from the cache and composing it over itself as
// the mask: the mask must be read as it was while the current image is written.
TEST(ImageCache, ACompositeWithTheCurrentImagesOwnEntryAsMaskLeavesTheEntryAlone) {
    constexpr Rgb K{0, 0, 0}, o{9, 9, 9}, a{10, 0, 0}, b{20, 0, 0}, c{30, 0, 0}, d{40, 0, 0}, F{1, 2, 3};
    // Mask and key are the same picture, and the key is black, so three of the four pixels are key
    // pixels.
    const Picture light{2, 2, {K, o, K, K}};
    Cache(u"light", light);
    Cache(u"background", Picture{2, 2, {a, b, c, d}});
    const auto uncache = [](const char16_t* name) {
        qvstr::OwnedBstr n(name);
        QVLib::UncacheImage(n.address());
        return Current();
    };
    // A second round shows that the first composite left the "light" entry as it was.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        uncache(u"light");
        Compose(u"light", u"background", 0, 0, K, F);
        EXPECT_EQ(Current(), (Picture{2, 2, {a, o, c, d}}));
        EXPECT_EQ(uncache(u"light"), light);
    }
    // Cached, then changed: the entry keeps what was cached.
    Cache(u"copy", light);
    // Turns the current image all black. With offset (1, 0), the key pixels (0,0), (0,1) and (1,1)
    // take b, d and F (source x 2 is outside), while (1,0), which is o in the mask, stays black.
    QVLib::ColorizeImage(0, 0, 0);
    Compose(u"light", u"background", 1, 0, K, F);
    EXPECT_EQ(Current(), (Picture{2, 2, {b, K, d, F}}));
    EXPECT_EQ(uncache(u"copy"), light);
    // An entry cached from another keeps its pixels when that other is cached anew.
    Cache(u"light", Picture{2, 2, {o, o, o, o}});
    EXPECT_EQ(uncache(u"copy"), light);
}

TEST(ImageBitmap, BottomUpAndTopDownBitmapsGiveTheSameImage) {
    const Picture picture = Gradient(5, 3);
    // SaveText gives the same text only if both row orders are read into the same image.
    SetCurrent(picture, true);
    const std::u16string topDown = SaveText();
    SetCurrent(picture, false);
    EXPECT_EQ(SaveText(), topDown);
    EXPECT_EQ(Current(), picture);
}

TEST(ImageBitmap, UnusableBitmapsGiveTheEmptyImage) {
    BitmapMemory memory(4, 2, true);
    // The memory holds 4x2 pixels with a stride of 16; each entry breaks one field: stride, data,
    // width, height or the sign of the width.
    const QvBitmap unusable[] = {
        {4, -2, 15, memory.bytes.data()},  // rows shorter than the width
        {4, -2, 16, nullptr},
        {0, -2, 16, memory.bytes.data()},
        {4, 0, 16, memory.bytes.data()},
        {-4, 2, 16, memory.bytes.data()},
    };
    for (const auto& bitmap : unusable) {
        // Starting from red shows that each unusable bitmap clears the current image rather than
        // leaving it.
        SetCurrent(kRed);
        QVLib::SetImage(const_cast<QvBitmap*>(&bitmap));
        EXPECT_EQ(Current(), kEmpty);
    }
    SetCurrent(kRed);
    QVLib::SetImage(nullptr);
    EXPECT_EQ(Current(), kEmpty);
    QVLib::GetImage(nullptr);  // nothing to write into
}

TEST(ImageBitmap, GetImageWritesOnlyWhatBothSizesHold) {
    const Picture picture = Gradient(3, 2);
    SetCurrent(picture);
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        // The target is smaller than the 3x2 image, so only the overlapping 2x1 is written; pixel
        // (1, 0) is checked.
        BitmapMemory small(2, 1, topDown);
        QVLib::GetImage(&small.bitmap);
        EXPECT_EQ((Rgb{small.pixel(1, 0)[2], small.pixel(1, 0)[1], small.pixel(1, 0)[0]}), picture.at(1, 0));

        // The target is larger: 5x4 with a stride of 24. Every pixel outside the image's 3x2 must
        // keep its 0xEE bytes.
        BitmapMemory large(5, 4, topDown, 4);
        QVLib::GetImage(&large.bitmap);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const uint8_t* px = large.pixel(x, y);
                if (x < 3 && y < 2) {
                    EXPECT_EQ((Rgb{px[2], px[1], px[0]}), picture.at(x, y)) << x << "," << y;
                } else {
                    EXPECT_EQ(Bytes(px, px + 4), Bytes(4, 0xEE)) << x << "," << y;
                }
            }
        }
        // Row padding is never written.
        EXPECT_EQ(Bytes(large.bytes.begin() + 20, large.bytes.begin() + 24), Bytes(4, 0xEE));
    }
}

}  // namespace
