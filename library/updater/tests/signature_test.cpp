/*
 * Tests the update signature layer: SHA-512 hashing of streams and files, checking a signed stream
 * against a key modulus, the size window for signed files, reading and validating public key text,
 * hex conversion, modular exponentiation and the padded public key operation. Signed content and
 * keys come from the signing tool, so each check runs against the tool's output. The helpers wrap
 * bytes in a binary read-write stream and copy the key's modulus into the fixed-size array that
 * CheckSignedStream takes, because a successful check rewrites the stream in place.
 */
#include "library/updater/signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "library/updater/file_hash.h"
#include "library/updater/library_init.h"
#include "library/updater/patcher.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_signing.h"
#include "tools/updatetool/update_tree.h"

namespace {

using namespace Orrelan::Patcher;
using qvupdatetool::SigningKey;

// Opened for both reading and writing, since a successful check writes spaces over the signature
// bytes.
std::stringstream Stream(const std::string& bytes) {
    return std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

// Copies exactly kKeyBytes of the key's modulus and takes the stream by reference, so the caller
// can inspect what the check left in it.
bool CheckIn(std::stringstream& stream, const SigningKey& key) {
    uint8_t modulus[kKeyBytes];
    std::memcpy(modulus, key.modulus.data(), kKeyBytes);
    return CheckSignedStream(stream, modulus);
}

// Each call checks a fresh copy, so one call's blanking never affects the next.
bool Check(const std::string& bytes, const SigningKey& key) {
    auto stream = Stream(bytes);
    return CheckIn(stream, key);
}

// Generated on first use and then shared by every test in this file.
const SigningKey& TestKey() {
    static const SigningKey key = qvupdatetool::GenerateKey();
    return key;
}

// Each input is hashed after the stream has been moved to its end, and the digest is compared as
// lowercase hex text.
TEST(Sha512, KnownAnswers) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
         "63b931bd47417a81a538327af927da3e"},
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        // Longer than one 64 KiB read block.
        {std::string(1000000, 'a'),
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea"
         "60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.input);
        stream.seekg(0, std::ios::end);  // HashStream starts from the beginning wherever the stream stands
        std::string hex;
        EXPECT_TRUE(HashStream(stream, hex));
        EXPECT_EQ(hex, c.digest) << c.input.size() << " bytes";
        // Reaching end of input during the read leaves no failure flag set once HashStream
        // returns.
        EXPECT_TRUE(stream.good()) << "error state is cleared";
    }
}

TEST(Sha512, FileMatches) {
    qvtest::TempDir dir;
    const auto file = dir.path() / "data.bin";
    qvupdatetool::WriteFile(file, "abc");
    const std::string lower = qvupdatetool::Sha512Hex("abc");
    std::string upper = lower;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const struct {
        std::filesystem::path path;
        std::string expected;
        bool result;
        bool match;
    } cases[] = {
        {file, lower, true, true},
        {file, upper, true, false},  // hashes compare as exact text
        {dir.path() / "missing", lower, true, false},
        {dir.path(), lower, false, false},  // exists but cannot be read as a file
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value shows that HashFileMatches writes match
        // in every case, including the missing path and the directory.
        bool match = !c.match;
        EXPECT_EQ(HashFileMatches(c.path, c.expected, match), c.result) << c.path;
        EXPECT_EQ(match, c.match) << c.path;
    }
}

// A successful check leaves the size unchanged, keeps every content byte and overwrites only the
// trailing 64 signature bytes with spaces.
TEST(Signature, SignedFileVerifiesAndIsBlanked) {
    const std::string signedFile = qvupdatetool::SignContent(TestKey(), "<Installation/>\n");
    auto stream = Stream(signedFile);
    ASSERT_TRUE(CheckIn(stream, TestKey()));

    const std::string blanked = stream.str();
    ASSERT_EQ(blanked.size(), signedFile.size());
    EXPECT_EQ(blanked.substr(0, blanked.size() - 64), signedFile.substr(0, signedFile.size() - 64));
    EXPECT_EQ(blanked.substr(blanked.size() - 64), std::string(64, ' '));
    // The blanked copy no longer carries a signature.
    EXPECT_FALSE(Check(blanked, TestKey()));
}

// Flips the lowest and the highest bit at the first byte, a middle byte, the last content byte
// (size - 65), the first signature byte, a middle signature byte and the last byte: twelve
// tamperings, each refused.
TEST(Signature, AnyFlippedByteFails) {
    const std::string signedFile = qvupdatetool::SignContent(TestKey(), std::string(300, 'x'));
    const std::size_t size = signedFile.size();
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{150}, size - 65, size - 64, size - 30, size - 1}) {
        for (const uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}}) {
            std::string tampered = signedFile;
            tampered[at] = static_cast<char>(tampered[at] ^ bit);
            EXPECT_FALSE(Check(tampered, TestKey())) << "byte " << at << " bit " << int(bit);
        }
    }
    EXPECT_TRUE(Check(signedFile, TestKey()));
    // Another key refuses it.
    EXPECT_FALSE(Check(signedFile, qvupdatetool::GenerateKey()));
}

TEST(Signature, SizeLimits) {
    // Without a key only the size decides.
    const SigningKey none{};
    // The accepted window runs from 64 bytes, a signature with no content, up to 65536 bytes
    // inclusive; one byte either side is refused.
    for (const auto& [size, accepted] : std::vector<std::pair<std::size_t, bool>>{
             {0, false}, {63, false}, {64, true}, {65536, true}, {65537, false}}) {
        EXPECT_EQ(Check(std::string(size, 'a'), none), accepted) << size;
    }

    // With a key: the smallest file signs empty content, the largest fills the limit exactly.
    SigningKey key = TestKey();
    while (qvupdatetool::SignContent(key, "").size() != 64) {
        key = qvupdatetool::GenerateKey();  // the empty content's digest must be below the modulus
    }
    EXPECT_TRUE(Check(qvupdatetool::SignContent(key, ""), key));

    std::string largest;
    // Tries fill characters from 'a' upward until one signs to exactly 65536 bytes: 65472 bytes of
    // content plus 64 of signature.
    for (char fill = 'a'; largest.size() != 65536; ++fill) {
        std::string content(65536 - 64, fill);
        try {
            largest = qvupdatetool::SignContent(key, content);
        } catch (const std::runtime_error&) {
            // this content needed a newline and would not fit; try another
        }
    }
    EXPECT_TRUE(Check(largest, key));
    // A single leading space makes the file one byte over the limit, so even a correct signature
    // is refused.
    EXPECT_FALSE(Check(std::string(1, ' ') + largest, key)) << "65,537 bytes";
}

// The same signed file passes with the tool's key text and fails once that text is reversed, which
// also swaps the two digits within each byte.
TEST(Signature, KeyTextIsReadLeastSignificantByteFirst) {
    LibraryGuard library;
    Patcher patcher;
    const std::string signedFile = qvupdatetool::SignContent(TestKey(), "content\n");

    patcher.SetPublicKey(qvupdatetool::PublicKeyText(TestKey()), 512);
    auto good = Stream(signedFile);
    EXPECT_TRUE(patcher.CheckSignature(good));

    std::string text = qvupdatetool::PublicKeyText(TestKey());
    std::reverse(text.begin(), text.end());
    patcher.SetPublicKey(text, 512);
    auto reversed = Stream(signedFile);
    EXPECT_FALSE(patcher.CheckSignature(reversed));

    // An empty key text switches the check off.
    patcher.SetPublicKey("", 512);
    auto unsignedFile = Stream(std::string(100, 'u'));
    EXPECT_TRUE(patcher.CheckSignature(unsignedFile));
}

// For 512 bits the text must hold 128 hex digits (512 / 4) or none. The 128-digit text with 1024
// bits reports the bits error, and so does an empty text with 511 bits, so the bits are checked
// before the length.
TEST(Signature, KeySetterRefusesWrongSizes) {
    LibraryGuard library;
    Patcher patcher;
    const struct {
        std::string text;
        int bits;
        const char* error;
    } cases[] = {
        {std::string(127, 'a'), 512, "hexKeyString: Length must be zero or keyBits / 4."},
        {std::string(129, 'a'), 512, "hexKeyString: Length must be zero or keyBits / 4."},
        {std::string(128, 'a'), 1024, "bits: Must be 512."},
        {"", 511, "bits: Must be 512."},
    };
    for (const auto& c : cases) {
        try {
            patcher.SetPublicKey(c.text, c.bits);
            ADD_FAILURE() << "accepted " << c.text.size() << " characters, " << c.bits << " bits";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // A non-hex digit is read as 0, not refused.
    EXPECT_NO_THROW(patcher.SetPublicKey(std::string(127, 'a') + "z", 512));
}

// Two digits make one byte, in either case, and only out.size() bytes are written. The 0x55
// prefill shows that each byte is written, and each non-hex digit counts as 0: "0g" and "zz" give
// 0x00, "g1" gives 0x01.
TEST(Signature, HexToBytes) {
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"00ff10", {0x00, 0xff, 0x10}},
        {"AbcD", {0xab, 0xcd}},
        {"0g", {0x00}},
        {"g1", {0x01}},
        {"zz", {0x00}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.bytes.size(), 0x55);
        HexToBytes(c.text, out.data(), out.size());
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

// number builds a 64-byte little-endian value from 16 bits. top and lowest pick the exponent bits
// used, from top down to lowest. Example: 10 is 1010 in binary, and bits 3..1 give 101 = 5, so the
// result is 2^5 = 32.
TEST(Signature, ModularPowerUsesTheGivenExponentBits) {
    constexpr std::size_t n = 64;
    auto number = [](unsigned value) {
        std::vector<uint8_t> bytes(n, 0);
        bytes[0] = static_cast<uint8_t>(value);
        bytes[1] = static_cast<uint8_t>(value >> 8);
        return bytes;
    };
    const struct {
        unsigned base, exponent, modulus;
        int top, lowest;
        unsigned expected;
    } cases[] = {
        {2, 10, 1000, 3, 0, 24},   // 2^10 mod 1000
        {2, 10, 1000, 3, 1, 32},   // bits 3..1 of 1010 are 101: 2^5
        {2, 10, 1000, 15, 0, 24},  // leading zero bits change nothing
        {7, 0, 13, 0, 0, 1},       // x^0 = 1
        {1000, 1, 13, 0, 0, 12},   // a base above the modulus is reduced
        {5, 3, 0, 1, 0, 0},        // no modulus: 0
    };
    // One work buffer of 8 * n doubles serves every case, the same proportion as the key-sized
    // buffer in the next test.
    std::vector<double> work(8 * n);
    for (const auto& c : cases) {
        const auto base = number(c.base);
        const auto exponent = number(c.exponent);
        const auto modulus = number(c.modulus);
        std::vector<uint8_t> out(n, 0xaa);
        ModularPower(base.data(), exponent.data(), modulus.data(), out.data(), work.data(), n, c.top,
                     c.lowest);
        EXPECT_EQ(out, number(c.expected)) << c.base << "^" << c.exponent << " mod " << c.modulus;
    }
}

TEST(Signature, PublicKeyOperationPadsShortInputWithMd5) {
    const SigningKey& key = TestKey();
    std::vector<double> work(8 * kKeyBytes);
    const std::vector<uint8_t> input = {1, 2, 3, 4, 5};

    // The padding: zeros to 16 bytes, then MD5 blocks over everything before them, top 16 bytes zero.
    std::vector<uint8_t> padded(kKeyBytes, 0);
    std::copy(input.begin(), input.end(), padded.begin());
    // Each 16-byte slot after the first receives the MD5 of all bytes before it, and the loop
    // stops one slot short of the end. For a 64-byte block the slots at 16 and 32 are filled and
    // the last 16 bytes stay zero.
    for (std::size_t filled = 16; filled + 16 < kKeyBytes; filled += 16) {
        unsigned int length = 0;
        ASSERT_EQ(EVP_Digest(padded.data(), filled, padded.data() + filled, &length, EVP_md5(), nullptr), 1);
    }
    std::vector<uint8_t> expected(kKeyBytes);
    // Read least significant byte first, this is 0x010001 (65537), and passing 16 and 0 below uses
    // exactly its bits 16 down to 0.
    const uint8_t exponent[4] = {0x01, 0x00, 0x01, 0x00};
    ModularPower(padded.data(), exponent, key.modulus.data(), expected.data(), work.data(), kKeyBytes, 16, 0);

    std::vector<uint8_t> out(kKeyBytes, 0xee);
    ASSERT_EQ(
        PublicKeyOperation(input.data(), input.size(), out.data(), key.modulus.data(), 512, work.data()), 0);
    EXPECT_EQ(out, expected);

    // In place, and refusing input longer than the key.
    std::vector<uint8_t> inPlace(kKeyBytes, 0);
    std::copy(input.begin(), input.end(), inPlace.begin());
    // Input and output share one buffer here, and the result still matches the separately computed
    // one.
    ASSERT_EQ(PublicKeyOperation(inPlace.data(), input.size(), inPlace.data(), key.modulus.data(), 512,
                                 work.data()),
              0);
    EXPECT_EQ(inPlace, expected);
    // One byte longer than the key makes the operation return 1 instead of 0.
    std::vector<uint8_t> tooLong(kKeyBytes + 1, 1);
    EXPECT_EQ(
        PublicKeyOperation(tooLong.data(), tooLong.size(), out.data(), key.modulus.data(), 512, work.data()),
        1);
}

// CheckKeyText names one fault per text. Dropping a digit and appending 'x' or a space keeps the
// length right, so those texts are classed as not hex rather than as the wrong length.
TEST(UpdateKey, CallersRefuseUnusableKeyTexts) {
    const std::string good = qvupdatetool::PublicKeyText(TestKey());
    const struct {
        std::string text;
        KeyTextFault fault;
    } cases[] = {
        {good, KeyTextFault::kNone},
        {"", KeyTextFault::kEmpty},
        {good.substr(1), KeyTextFault::kLength},
        {good + "0", KeyTextFault::kLength},
        {good.substr(1) + "x", KeyTextFault::kNotHex},
        {good.substr(1) + " ", KeyTextFault::kNotHex},
        {std::string(128, '0'), KeyTextFault::kAllZero},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckKeyText(c.text), c.fault) << c.text;
    }

    EXPECT_TRUE(KeyTextUsable(good));
    EXPECT_FALSE(KeyTextUsable(""));
    EXPECT_FALSE(KeyTextUsable(std::string(128, '0')));
    {
        // The variable is set only for this block, and it lets the empty text through but no other
        // faulty text.
        qvtest::ScopedEnv allow("QVLIB_UPDATE_ALLOW_UNSIGNED", "1");
        EXPECT_TRUE(KeyTextUsable(""));
        EXPECT_FALSE(KeyTextUsable(std::string(128, '0')));  // only the empty text switches the check off
        EXPECT_FALSE(KeyTextUsable(good.substr(1)));
    }
    // Only the exact value "1" counts, so "yes" leaves the empty text refused.
    qvtest::ScopedEnv other("QVLIB_UPDATE_ALLOW_UNSIGNED", "yes");
    EXPECT_FALSE(KeyTextUsable(""));
}

}  // namespace
