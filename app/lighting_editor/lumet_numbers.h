#pragma once

// The number texts of the lighting editor: how its settings and its document lines write numbers,
// and the one tolerant way they are read back.

#include <QString>
#include <cstdint>
#include <optional>

namespace LumetNumbers {

// The number at the start of text: blanks, tabs and line feeds are skipped wherever they stand; an
// optional sign, digits, an optional "." with fraction digits and an optional exponent (E or D, an
// optional sign and digits) are read up to the first character that cannot continue the number, with
// "." as the decimal point in every locale. "&H" and "&O" begin a hexadecimal or octal whole number.
// Text that does not start with a number reads as 0. The result may be infinite for a huge exponent.
double Read(const QString& text);

// To the nearest whole number, halves to the even neighbour; value must lie within the 32-bit range.
int32_t ToWhole(double value);

// Read, then ToWhole; empty when the number is not finite or lies outside the 32-bit range.
std::optional<int32_t> ReadWhole(const QString& text);

// Digits with a leading "-" when negative.
QString Decimal(int32_t value);

// Upper-case hexadecimal digits without prefix or leading zeros ("FFFFFF", "FF", "0").
QString Hex(uint32_t value);

// The number a text of hexadecimal digits (either case) spells; empty for any other text.
std::optional<uint32_t> ReadHex(const QString& text);

// A time in seconds rounded to 15 significant digits, without trailing zeros, without a point for a
// whole number and without the "0" before the point below 1: ".25", "1", "1.25", "-.5".
QString Time(double seconds);

}  // namespace LumetNumbers
