/*
 * Verifies downloaded signed files and judges the key text that drives the check.
 * CheckSignedStream reads the whole stream and hashes everything but the last kSignatureBytes with
 * SHA-512. When the key has any nonzero byte, it passes the trailing signature through
 * PublicKeyOperation, which pads it and hands it to ModularPower for the 65537 power modulo the
 * key. CheckKeyText and KeyTextUsable refuse key texts that the verifier itself would quietly
 * accept. The OpenSSL objects are held by unique_ptr deleters, so every exit frees them.
 */
#include "library/updater/signature.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace Orrelan::Patcher {
namespace {

struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct BnCtxDeleter {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// Returns the nibble for one hex digit in either case, or -1. HexToBytes reads -1 as 0, and
// CheckKeyText uses it to find bad characters.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// out must have room for the full digest of md: 16 bytes for MD5, 64 for SHA-512 here.
bool Digest(const EVP_MD* md, const uint8_t* data, std::size_t length, uint8_t* out) {
    unsigned int outLength = 0;
    return EVP_Digest(data, length, out, &outLength, md, nullptr) == 1;
}

}  // namespace

void HexToBytes(std::string_view text, uint8_t* output, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        // Bad characters count as 0, so the pair g1 gives 0x01.
        output[i] = static_cast<uint8_t>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
    }
}

void ModularPower(const uint8_t* base, const uint8_t* exponent, const uint8_t* modulus, uint8_t* output,
                  double* /*work*/, std::size_t n, int topBit, int lowestBit) {
    // The bits from topBit down to lowestBit form the exponent actually applied.
    Bn e(BN_new());
    Bn b(BN_lebin2bn(base, static_cast<int>(n), nullptr));
    Bn m(BN_lebin2bn(modulus, static_cast<int>(n), nullptr));
    Bn r(BN_new());
    std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
    bool ok = e && b && m && r && ctx && !BN_is_zero(m.get());
    // Builds the exponent from the top bit down by doubling and adding. With the 65537 table and
    // bits 16..0, only bit 16 (bit 0 of byte 2) and bit 0 are set, giving 2^16 + 1.
    for (int bit = topBit; ok && bit >= lowestBit; --bit) {
        const bool set = (exponent[bit / 8] >> (bit % 8)) & 1;
        ok = BN_lshift1(e.get(), e.get()) == 1 && (!set || BN_add_word(e.get(), 1) == 1);
    }
    ok = ok && BN_mod_exp(r.get(), b.get(), e.get(), m.get(), ctx.get()) == 1 &&
         BN_bn2lebinpad(r.get(), output, static_cast<int>(n)) == static_cast<int>(n);
    // Any failed step, a failed allocation included, leaves all n output bytes zero rather than
    // partly written.
    if (!ok) {
        std::memset(output, 0, n);
    }
}

int PublicKeyOperation(const uint8_t* input, std::size_t length, uint8_t* output, const uint8_t* modulus,
                       int bits, double* work) {
    const std::size_t n = static_cast<std::size_t>(bits) / 8;
    if (length > n) {
        return 1;
    }
    std::memmove(output, input, length);
    // Rounds the copied input up to a 16-byte boundary with zeros, capped at n.
    std::size_t filled = std::min(n, (length + 15) / 16 * 16);
    std::memset(output + length, 0, filled - length);
    // Each MD5 block hashes all bytes filled so far, and the strict test keeps the last 16 bytes
    // zero. For length 20 and n 64, zeros reach 32, one block reaches 48, and bytes 48..63 stay
    // zero.
    while (filled + 16 < n) {
        uint8_t md5[16];
        if (!Digest(EVP_md5(), output, filled, md5)) {
            std::memset(md5, 0, sizeof md5);
        }
        std::memcpy(output + filled, md5, 16);
        filled += 16;
    }
    std::memset(output + filled, 0, n - filled);
    const uint8_t exponent[4] = {0x01, 0x00, 0x01, 0x00};  // 65537
    ModularPower(output, exponent, modulus, output, work, n, 16, 0);
    return 0;
}

bool CheckSignedStream(std::iostream& stream, const uint8_t (&publicKey)[kKeyBytes]) {
    // Clears eof or fail bits left by earlier use, which would otherwise make the seeks fail.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (end < 0 || stream.fail()) {
        return false;
    }
    const auto size = static_cast<std::size_t>(end);
    // The minimum keeps size - kSignatureBytes from wrapping. A file that is only a signature
    // hashes zero bytes.
    if (size < kMinSignedFileBytes || size > kMaxSignedFileBytes) {
        return false;
    }
    std::vector<uint8_t> content(size);
    stream.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(size));
    // A read ending exactly at the end does not set eof, so good() holds on success.
    if (!stream.good() || static_cast<std::size_t>(stream.gcount()) != size) {
        return false;
    }
    uint8_t digest[64];
    if (!Digest(EVP_sha512(), content.data(), size - kSignatureBytes, digest)) {
        return false;
    }
    const bool keySet =
        std::any_of(std::begin(publicKey), std::end(publicKey), [](uint8_t b) { return b != 0; });
    // With a zero key, the size and read checks above are the only ones applied.
    if (keySet) {
        uint8_t m[kKeyBytes];
        std::vector<double> work(8 * kKeyBytes);
        PublicKeyOperation(content.data() + size - kSignatureBytes, kSignatureBytes, m, publicKey, kKeyBits,
                           work.data());
        if (std::memcmp(m, digest, kKeyBytes) != 0) {
            return false;
        }
    }
    // Blanking happens only after the check passes. The result reports whether the 64 spaces
    // reached the stream.
    stream.seekp(static_cast<std::streamoff>(size - kSignatureBytes), std::ios::beg);
    for (std::size_t i = 0; i < kSignatureBytes; ++i) {
        stream.put(' ');
    }
    stream.flush();
    return stream.good();
}

KeyTextFault CheckKeyText(std::string_view text) {
    // Checks run in this order, so a 10-character text holding 'z' reports kLength, not kNotHex.
    if (text.empty()) {
        return KeyTextFault::kEmpty;
    }
    if (text.size() != 2 * kKeyBytes) {
        return KeyTextFault::kLength;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return HexValue(c) >= 0; })) {
        return KeyTextFault::kNotHex;
    }
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; })) {
        return KeyTextFault::kAllZero;
    }
    return KeyTextFault::kNone;
}

const char* KeyTextFaultText(KeyTextFault fault) {
    switch (fault) {
        case KeyTextFault::kNone:
            return "";
        case KeyTextFault::kEmpty:
            return "No update key is set.";
        case KeyTextFault::kLength:
            return "The update key must be 128 hexadecimal digits.";
        case KeyTextFault::kNotHex:
            return "The update key holds a character that is not a hexadecimal digit.";
        case KeyTextFault::kAllZero:
            return "The update key is zero.";
    }
    return "";
}

bool UnsignedUpdatesAllowed() {
    const char* value = std::getenv("QVLIB_UPDATE_ALLOW_UNSIGNED");
    // Only the exact text 1 counts; an unset variable or any other value keeps the check on.
    return value && std::strcmp(value, "1") == 0;
}

bool KeyTextUsable(std::string_view text) {
    const KeyTextFault fault = CheckKeyText(text);
    return fault == KeyTextFault::kNone || (fault == KeyTextFault::kEmpty && UnsignedUpdatesAllowed());
}

}  // namespace Orrelan::Patcher
