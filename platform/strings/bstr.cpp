/*
 * Implements the length-prefixed 16-bit strings. Each one is a single malloc block: a 32-bit byte
 * length, the code units, then one zero unit. The BSTR handed out points past the prefix, so
 * Header steps back four bytes to read the length and to free the block. Reallocation builds the
 * new string before freeing the old one. The qvstr helpers convert between byte strings,
 * std::u16string and BSTRs.
 */
#include "platform/strings/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/memory/large_block.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// Only valid for a non-null BSTR made by SysAllocStringLen.
uint32_t* Header(BSTR text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

// Counts units up to the first zero; a null pointer counts as 0.
size_t TerminatedLength(const char16_t* text) {
    size_t n = 0;
    if (text) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const char16_t* text, uint32_t len) {
    // The byte length must fit the 32-bit prefix.
    if (len > (std::numeric_limits<uint32_t>::max() - kPrefix - sizeof(char16_t)) / sizeof(char16_t)) {
        return nullptr;
    }
    const size_t bytes = size_t{len} * sizeof(char16_t);
    // The block is the prefix, the units and the terminator. For len 3 that is 4 + 6 + 2 = 12
    // bytes.
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block) {
        return nullptr;
    }
    const uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    // Called with the whole block's size, prefix and terminator included.
    qvmem::AdviseLargeBlock(block, kPrefix + bytes + sizeof(char16_t));
    auto* units = reinterpret_cast<char16_t*>(block + kPrefix);
    if (text) {
        std::memcpy(units, text, bytes);
    } else {
        // A null text gives len zero units rather than uninitialised memory.
        std::memset(units, 0, bytes);
    }
    // The terminator lets the BSTR also be read as a zero-terminated string.
    units[len] = 0;
    return units;
}

int32_t SysReAllocStringLen(BSTR* target, const char16_t* text, uint32_t len) {
    if (!target) {
        return 0;
    }
    // Allocate first: text may point into the old string.
    BSTR fresh = SysAllocStringLen(text, len);
    if (!fresh) {
        return 0;
    }
    // A null *target is freed as a no-op.
    SysFreeString(*target);
    *target = fresh;
    return 1;
}

int32_t SysReAllocString(BSTR* target, const char16_t* text) {
    const size_t n = TerminatedLength(text);
    // Lengths above 32 bits are refused with 0 instead of being truncated.
    if (n > std::numeric_limits<uint32_t>::max()) {
        return 0;
    }
    return SysReAllocStringLen(target, text, static_cast<uint32_t>(n));
}

uint32_t SysStringLen(BSTR text) {
    // The header holds bytes, so dividing by two gives units. For example, a 10-byte header means
    // 5 units.
    return text ? *Header(text) / sizeof(char16_t) : 0;
}

void SysFreeString(BSTR text) {
    if (text) {
        // The block starts at the prefix, not at the units the caller holds.
        std::free(Header(text));
    }
}

}  // extern "C"

namespace qvstr {

std::u16string WidenString(const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Going through unsigned char zero-extends each byte: 0xFF becomes 0x00FF, not 0xFFFF.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    }
    return units;
}

std::string NarrowString(const std::u16string& units) {
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Only the low byte is kept, so 0x1241 becomes 0x41.
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    }
    return bytes;
}

std::u16string FromBstr(BSTR text) {
    std::u16string units;
    if (text) {
        // Room first, so that a long text's block is taken as one large block before it is filled.
        const uint32_t len = SysStringLen(text);
        units.reserve(len);
        qvmem::AdviseLargeBlock(units.data(), size_t{len} * sizeof(char16_t));
        // Copies exactly len units, embedded zero units included.
        units.assign(text, len);
    }
    return units;
}

void AssignBstr(BSTR* target, std::u16string_view units) {
    SysReAllocStringLen(target, units.data(), static_cast<uint32_t>(units.size()));
}

OwnedBstr::OwnedBstr(std::u16string_view units) {
    // value_ starts out null, so nothing is freed before the first assignment.
    AssignBstr(&value_, units);
}

}  // namespace qvstr
