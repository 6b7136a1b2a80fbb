#pragma once

// The installation file's signature: its last 64 bytes, raised to the power 65537 modulo the
// 512-bit public key, must equal the SHA-512 digest of the rest. Numbers are little-endian byte
// strings (byte 0 is the least significant).
//
// 512-bit raw RSA is what the update server speaks, so the format stays; because such a key is weak
// today it is never built in (it comes from a setting) and the transport may be https.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace Orrelan::Patcher {

constexpr int kKeyBits = 512;
constexpr std::size_t kKeyBytes = kKeyBits / 8;
constexpr std::size_t kSignatureBytes = kKeyBytes;
// The whole signed file, signature included.
constexpr std::size_t kMinSignedFileBytes = kSignatureBytes;
constexpr std::size_t kMaxSignedFileBytes = 65536;

// Two characters per output byte, the first giving the high nibble; a character that is not a hex
// digit reads as 0. The text must hold at least 2 * count characters.
void HexToBytes(std::string_view text, uint8_t* output, std::size_t count);

// base ^ (bits topBit..lowestBit of exponent) mod modulus, n-byte numbers. The work area is kept for
// callers that supply one (8 * n doubles); this exact method does not need it. A zero modulus gives 0.
void ModularPower(const uint8_t* base, const uint8_t* exponent, const uint8_t* modulus, uint8_t* output,
                  double* work, std::size_t n, int topBit, int lowestBit);

// output = padded input ^ 65537 mod modulus (n = bits / 8 bytes). A shorter input is extended by
// MD5 blocks as the signer does; returns 1 when the input is longer than n bytes, else 0. Input and
// output may be the same buffer.
int PublicKeyOperation(const uint8_t* input, std::size_t length, uint8_t* output, const uint8_t* modulus,
                       int bits, double* work);

// Checks a downloaded signed file held in a read-write stream and, when it may be used, blanks the
// signature with spaces so the stream keeps its size and ends in white space. An all-zero key
// accepts any file of the right size.
bool CheckSignedStream(std::iostream& stream, const uint8_t (&publicKey)[kKeyBytes]);

// Why a key text cannot verify updates. The checker itself reads a text of zero length as "no
// check" and non-hex digits as 0; callers refuse such texts first.
enum class KeyTextFault {
    kNone,     // 128 hex digits that do not all decode to zero
    kEmpty,    // switches the check off
    kLength,   // not 128 characters
    kNotHex,   // a character that is not a hex digit
    kAllZero,  // the modulus would be 0, which also switches the check off
};
KeyTextFault CheckKeyText(std::string_view text);
const char* KeyTextFaultText(KeyTextFault fault);

// The test setting QVLIB_UPDATE_ALLOW_UNSIGNED=1 lets an empty key text switch the check off.
bool UnsignedUpdatesAllowed();
// True when a check may run with this key text: a well-formed key, or an empty one while unsigned
// updates are allowed by the test setting.
bool KeyTextUsable(std::string_view text);

}  // namespace Orrelan::Patcher
