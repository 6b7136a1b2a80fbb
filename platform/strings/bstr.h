#pragma once

// Length-prefixed 16-bit strings as they cross the shared library's boundary.
//
// A BSTR points at the first code unit; the 32-bit byte length is stored just before it and a zero
// code unit just after the last one. A null BSTR is the empty string everywhere. Both sides of the
// boundary link this same code, so either side may free what the other allocated.

#include <cstdint>
#include <string>
#include <string_view>

using BSTR = char16_t*;

extern "C" {
// A new string of len code units copied from text (or left zeroed when text is null); null when out
// of memory.
BSTR SysAllocStringLen(const char16_t* text, uint32_t len);
// Replaces *target with a copy of the zero-terminated text (null counts as empty). 1 on success.
int32_t SysReAllocString(BSTR* target, const char16_t* text);
// Replaces *target with a copy of len code units of text. 1 on success, 0 with *target untouched.
int32_t SysReAllocStringLen(BSTR* target, const char16_t* text, uint32_t len);
// The number of code units; 0 for a null string.
uint32_t SysStringLen(BSTR text);
void SysFreeString(BSTR text);
}

namespace qvstr {

// Byte string to 16-bit string and back, one code unit per byte with no code page.
std::u16string WidenString(const std::string& bytes);
std::string NarrowString(const std::u16string& units);

// The code units of a BSTR (null reads as empty).
std::u16string FromBstr(BSTR text);
// Stores units into the caller's string variable with their exact length.
void AssignBstr(BSTR* target, std::u16string_view units);

// Owns one BSTR for a caller of the library; the library replaces it through address().
class OwnedBstr {
  public:
    OwnedBstr() = default;
    explicit OwnedBstr(std::u16string_view units);
    ~OwnedBstr() { SysFreeString(value_); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;

    BSTR* address() { return &value_; }
    BSTR get() const { return value_; }
    std::u16string units() const { return FromBstr(value_); }

  private:
    BSTR value_ = nullptr;
};

}  // namespace qvstr
