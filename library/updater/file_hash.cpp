/*
 * Computes SHA-512 digests through OpenSSL's EVP interface and renders them as lower-case hex.
 * HashStream rewinds the stream, feeds it to the digest in 64 KiB blocks, finalizes, and then
 * clears the stream's state. HashFileMatches opens a file in binary mode and compares HashStream's
 * text with the expected string.
 */
#include "library/updater/file_hash.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace Orrelan::Patcher {
namespace {

constexpr std::size_t kBlockSize = 65536;

// Each byte becomes two digits, high nibble first, so 0xA3 gives "a3" and a 64-byte SHA-512 digest
// gives 128 characters.
std::string ToLowerHex(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

bool HashStream(std::istream& stream, std::string& hexHash) {
    // Clearing first lets a stream that is already at its end or failed be rewound, because seekg
    // does nothing while the fail bit is set.
    stream.clear();
    stream.seekg(0);
    if (stream.fail()) {
        return false;
    }
    // The unique_ptr frees the context on every return path, including the early failures below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1) {
        return false;
    }
    std::vector<char> block(kBlockSize);
    bool hashed = true;
    while (true) {
        stream.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = stream.gcount();
        // A short final read still sets gcount, so the last partial block is hashed before the
        // loop stops at end of file.
        if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got)) != 1) {
            hashed = false;
            break;
        }
        if (got == 0 || !stream.good()) {
            break;
        }
    }
    // This is read before clear() below wipes the flags: only a read that ended at end of file,
    // and not one stopped by a read error, counts as complete.
    const bool atEnd = stream.eof() && !stream.bad();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
        hashed = false;
    }
    stream.clear();
    if (!hashed) {
        return false;
    }
    hexHash = ToLowerHex(digest, digestLength);
    return atEnd;
}

bool HashFileMatches(const std::filesystem::path& path, const std::string& expected, bool& match) {
    match = false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        // A file that cannot be opened, including a missing one, counts as a readable mismatch and
        // not as an error.
        return true;
    }
    std::string actual;
    if (!HashStream(file, actual)) {
        return false;
    }
    match = actual == expected;
    return true;
}

}  // namespace Orrelan::Patcher
