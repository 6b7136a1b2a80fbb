#pragma once

#include <string>

namespace qvlib {

// The system and Windows folders as 16-bit text (one code unit per byte); empty when the query fails.
std::u16string SystemDirectory();
std::u16string WindowsDirectory();

// True on the NT family.
bool IsWinNT();

}  // namespace qvlib
