/*
 * RSA signing over OpenSSL's BIGNUM. A key is made from two 256-bit primes with a fixed public
 * exponent of 65537. Its modulus and private exponent are kept as fixed-size little-endian numbers
 * and written as hex key files. A signature is the SHA-512 digest of the content, read
 * little-endian and raised to the private exponent modulo n. The signed file is the content
 * followed by the signature's raw bytes. ParseHexNumber reads back what Hex writes.
 */
#include "tools/updatetool/update_signing.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace qvupdatetool {
namespace {

// The whole signed file, signature included, must fit in this many bytes.
constexpr std::size_t kMaxSignedBytes = 65536;

struct BnFree {
    // BN_clear_free zeroes the number before freeing it, so private values do not stay in freed
    // memory.
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct CtxFree {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

Bn NewBn() {
    Bn bn(BN_new());
    if (!bn) {
        throw std::runtime_error("out of memory");
    }
    return bn;
}

// OpenSSL's BN and EVP calls report success as 1; any other result throws with what.
void Check(int result, const char* what) {
    if (result != 1) {
        throw std::runtime_error(what);
    }
}

Bn FromLittleEndian(const uint8_t* bytes, std::size_t count) {
    // BN_lebin2bn reads bytes[0] as the least significant byte.
    Bn bn(BN_lebin2bn(bytes, static_cast<int>(count), nullptr));
    if (!bn) {
        throw std::runtime_error("out of memory");
    }
    return bn;
}

KeyNumber ToLittleEndian(const BIGNUM* bn) {
    KeyNumber number{};
    Check(
        BN_bn2lebinpad(bn, number.data(), static_cast<int>(number.size())) == static_cast<int>(number.size()),
        "number too large for the key size");
    return number;
}

std::string Hex(const uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte becomes two lowercase digits, high nibble first: 0x3a becomes "3a".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

KeyNumber ParseHexNumber(std::string_view text) {
    // There are exactly two digits per key byte, in byte order, so text[0..1] is number[0], the
    // least significant byte.
    if (text.size() != 2 * kKeyBytes) {
        throw std::runtime_error("key file: a number must be 128 hex digits");
    }
    KeyNumber number{};
    for (std::size_t i = 0; i < kKeyBytes; ++i) {
        int value = 0;
        for (const char c : text.substr(2 * i, 2)) {
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                // Both letter cases are accepted, though Hex writes lowercase.
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                throw std::runtime_error("key file: not a hex digit");
            }
            value = value * 16 + digit;
        }
        number[i] = static_cast<uint8_t>(value);
    }
    return number;
}

std::array<uint8_t, 64> Sha512(std::string_view bytes) {
    std::array<uint8_t, 64> digest{};
    unsigned int length = 0;
    Check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha512(), nullptr),
          "SHA-512 failed");
    return digest;
}

}  // namespace

SigningKey GenerateKey() {
    Ctx ctx(BN_CTX_new());
    if (!ctx) {
        throw std::runtime_error("out of memory");
    }
    Bn e = NewBn();
    // The public exponent is fixed and never stored; SigningKey keeps only the modulus and the
    // private exponent.
    Check(BN_set_word(e.get(), 65537), "BN_set_word failed");
    while (true) {
        Bn p = NewBn();
        Bn q = NewBn();
        Check(BN_generate_prime_ex(p.get(), 256, 0, nullptr, nullptr, nullptr), "prime generation failed");
        Check(BN_generate_prime_ex(q.get(), 256, 0, nullptr, nullptr, nullptr), "prime generation failed");
        // Equal primes would make n a square, so both are drawn again.
        if (BN_cmp(p.get(), q.get()) == 0) {
            continue;
        }
        Bn n = NewBn();
        Check(BN_mul(n.get(), p.get(), q.get(), ctx.get()), "BN_mul failed");
        // Only a product of exactly 512 bits is kept, so n fills the key's bytes.
        if (BN_num_bits(n.get()) != 512) {
            continue;
        }
        // d = e^-1 mod lcm(p - 1, q - 1)
        Bn p1 = NewBn();
        Bn q1 = NewBn();
        Check(BN_sub(p1.get(), p.get(), BN_value_one()), "BN_sub failed");
        Check(BN_sub(q1.get(), q.get(), BN_value_one()), "BN_sub failed");
        Bn product = NewBn();
        Bn gcd = NewBn();
        Bn lcm = NewBn();
        Bn remainder = NewBn();
        Check(BN_mul(product.get(), p1.get(), q1.get(), ctx.get()), "BN_mul failed");
        Check(BN_gcd(gcd.get(), p1.get(), q1.get(), ctx.get()), "BN_gcd failed");
        // lcm = (p-1)(q-1) / gcd(p-1, q-1); for example, p = 11 and q = 7 give 60 / 6 = 10.
        Check(BN_div(lcm.get(), remainder.get(), product.get(), gcd.get(), ctx.get()), "BN_div failed");
        // BN_mod_inverse returns null when e has no inverse modulo lcm.
        Bn d(BN_mod_inverse(nullptr, e.get(), lcm.get(), ctx.get()));
        if (!d) {
            continue;  // e shares a factor with lcm: pick other primes
        }
        SigningKey key;
        key.modulus = ToLittleEndian(n.get());
        // d is below lcm, which is below n, so it fits the same byte count as the modulus.
        key.privateExponent = ToLittleEndian(d.get());
        return key;
    }
}

std::string PublicKeyText(const SigningKey& key) {
    // The public key text is the modulus alone, in hex, least significant byte first.
    return Hex(key.modulus.data(), key.modulus.size());
}

std::string KeyFileText(const SigningKey& key) {
    // The text is written in the form ParseKeyFile reads: one name=hex line for each number,
    // modulus first.
    return "modulus=" + Hex(key.modulus.data(), key.modulus.size()) +
           "\nprivate=" + Hex(key.privateExponent.data(), key.privateExponent.size()) + "\n";
}

SigningKey ParseKeyFile(std::string_view text) {
    SigningKey key;
    bool haveModulus = false;
    bool havePrivate = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // CRLF line endings are accepted by dropping a trailing carriage return.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const auto equals = line.find('=');
        const std::string name = line.substr(0, equals);
        // Any non-empty line other than modulus= or private= is rejected. A repeated name
        // overwrites the earlier value.
        if (equals == std::string::npos || (name != "modulus" && name != "private")) {
            throw std::runtime_error("key file: unexpected line");
        }
        const KeyNumber number = ParseHexNumber(std::string_view(line).substr(equals + 1));
        if (name == "modulus") {
            key.modulus = number;
            haveModulus = true;
        } else {
            key.privateExponent = number;
            havePrivate = true;
        }
    }
    if (!haveModulus || !havePrivate) {
        throw std::runtime_error("key file: modulus or private exponent missing");
    }
    return key;
}

std::string SignContent(const SigningKey& key, std::string content) {
    Ctx ctx(BN_CTX_new());
    if (!ctx) {
        throw std::runtime_error("out of memory");
    }
    Bn n = FromLittleEndian(key.modulus.data(), key.modulus.size());
    Bn d = FromLittleEndian(key.privateExponent.data(), key.privateExponent.size());
    while (true) {
        // The limit is checked on each pass, since each retry adds a byte; kKeyBytes leaves room
        // for the signature about to be appended.
        if (content.size() + kKeyBytes > kMaxSignedBytes) {
            throw std::runtime_error("the signed file would exceed 65536 bytes");
        }
        const auto digest = Sha512(content);
        // The 64-byte digest, read little-endian, is a 512-bit number that can equal or exceed n.
        Bn m = FromLittleEndian(digest.data(), digest.size());
        if (BN_cmp(m.get(), n.get()) >= 0) {
            // A digest that is not below the modulus cannot be signed; change the content harmlessly.
            content += '\n';
            continue;
        }
        Bn s = NewBn();
        // s = m^d mod n, which is below n and so fits in the key's byte count.
        Check(BN_mod_exp(s.get(), m.get(), d.get(), n.get(), ctx.get()), "BN_mod_exp failed");
        const KeyNumber signature = ToLittleEndian(s.get());
        // The raw signature bytes, least significant first, follow the content with no separator.
        content.append(reinterpret_cast<const char*>(signature.data()), signature.size());
        return content;
    }
}

std::string Sha512Hex(std::string_view bytes) {
    // The result is lowercase hex of the digest in its byte order, 128 characters long.
    const auto digest = Sha512(bytes);
    return Hex(digest.data(), digest.size());
}

}  // namespace qvupdatetool
