#pragma once

// Numbers in the lighting editor's texts (its settings and document lines): the one tolerant way
// they are read, and how they are written.

#include <QString>
#include <cstdint>
#include <optional>

namespace LumetNumbers {

// The number at the start of text: blanks, tabs and line feeds are ignored wherever they stand; an
// optional sign, digits, "." and fraction digits, and an exponent (E or D, optional sign, digits),
// with "." as the decimal point in every locale; "&H" and "&O" begin hexadecimal and octal whole
// numbers. Text that does not start with a number reads as 0. A huge exponent reads as infinite.
double Read(const QString& text);

// To the nearest whole number, halves to the even neighbour; nothing when the result lies outside the
// signed 32-bit range or the value is not finite.
std::optional<int32_t> ToWhole(double value);

// ToWhole(Read(text)).
std::optional<int32_t> ReadWhole(const QString& text);

// Digits with a leading "-" when negative.
QString Decimal(int32_t value);

// Upper-case hexadecimal digits without prefix or leading zeros ("FFFFFF", "FF", "0").
QString Hex(uint32_t value);

// The number a text of hexadecimal digits (either case) spells; empty for any other text.
std::optional<uint32_t> ReadHex(const QString& text);

// A time in seconds rounded to 15 significant digits, without trailing zeros, without a point for a
// whole number and without the "0" before the point below 1: ".25", "1", "1.25", "-.5". When those
// digits do not read back to the same number, as few more as do (".30000000000000004" for 0.1 + 0.2,
// "1.7976931348623157e+308"): Read gives back every finite time it wrote.
QString Time(double seconds);

}  // namespace LumetNumbers
