#pragma once

// Numbers in the lighting editor's texts (its settings and document lines).

#include <QString>
#include <cstdint>
#include <optional>

namespace LumetNumbers {

// The number at the start of text: blanks, tabs and line feeds are ignored wherever they stand; an
// optional sign, digits, "." and fraction digits, and an exponent (E or D, optional sign, digits),
// with "." as the decimal point in every locale; "&H" and "&O" begin hexadecimal and octal whole
// numbers. Text that does not start with a number reads as 0.
double Read(const QString& text);

// To the nearest whole number, halves to the even neighbour; nothing when the result lies outside the
// signed 32-bit range or the value is not finite.
std::optional<int32_t> ToWhole(double value);

}  // namespace LumetNumbers
