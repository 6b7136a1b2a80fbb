#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Reads a number of a document header the lenient way: blanks, tabs and line feeds are skipped
// wherever they stand, reading stops at the first character that cannot continue the number
// (digits, one decimal point, an exponent), and a text without a leading number reads as 0. The
// value is rounded to the nearest whole number, halves to even. Empty when it does not fit in a
// signed 32-bit number.
std::optional<int32_t> ReadHeaderNumber(const QString& text);
