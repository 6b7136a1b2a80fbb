#pragma once

// Keys and signatures for update trees: a 512-bit modulus with the public exponent 65537, and the
// raw signature the updater checks (the file's last 64 bytes, raised to 65537 modulo the key, equal
// the SHA-512 digest of the rest, all numbers little-endian).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvupdatetool {

constexpr std::size_t kKeyBytes = 64;
using KeyNumber = std::array<uint8_t, kKeyBytes>;  // little-endian

struct SigningKey {
    KeyNumber modulus{};
    KeyNumber privateExponent{};
};

// A fresh key from two random primes, the modulus exactly 512 bits long.
SigningKey GenerateKey();

// The public key as the updater's setting reads it: 128 hex digits, byte 0 first.
std::string PublicKeyText(const SigningKey& key);

// The private key file: "modulus=<hex>" and "private=<hex>" lines. Parsing throws
// std::runtime_error on anything else.
std::string KeyFileText(const SigningKey& key);
SigningKey ParseKeyFile(std::string_view text);

// content, followed by as many newlines as it takes for its digest to be below the modulus, followed
// by the 64 signature bytes. Throws std::runtime_error when the result would exceed 65,536 bytes.
std::string SignContent(const SigningKey& key, std::string content);

// SHA-512 in lower-case hex.
std::string Sha512Hex(std::string_view bytes);

}  // namespace qvupdatetool
