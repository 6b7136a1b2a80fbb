/*
 * Reads and writes the numbers in the lighting editor's texts. Read first drops blanks, tabs and
 * line feeds through Kept. It then reads an &H or &O form digit by digit with ReadRadix, or builds
 * a decimal string that std::from_chars parses, so the result does not depend on the locale.
 * Malformed input reads as 0 rather than failing. ToWhole and ReadWhole round halves to even, and
 * ReadWhole also refuses results outside the int32 range. Hex and ReadHex write and read bare
 * hexadecimal, and Time writes seconds with up to 15 significant digits in a short form.
 */
#include "app/lighting_editor/lumet_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace LumetNumbers {

namespace {

// Skipped characters are dropped wherever they stand, so "1 2" reads as 12.
bool IsSkipped(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text without the characters the reading skips, in ASCII (anything else cannot be part of a
// number and stops the reading).
std::string Kept(const QString& text) {
    std::string kept;
    kept.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        if (!IsSkipped(c)) {
            // A non-ASCII character becomes 0x7f, which matches no digit, sign, point or letter
            // test, so the reading stops there.
            kept += c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x7f';
        }
    }
    return kept;
}

// "&H1F" or "&O17": the whole number in the given base, as far as its digits go.
double ReadRadix(const std::string& s, size_t at, int base) {
    // No sign is accepted, and the value grows digit by digit: "&HFF" gives 255, and "&O19" stops
    // at the 9 and gives 1.
    double value = 0;
    for (; at < s.size(); ++at) {
        const char c = s[at];
        int digit = -1;
        if (IsDigit(c)) {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0 || digit >= base) {
            break;
        }
        value = value * base + digit;
    }
    return value;
}

}  // namespace

double Read(const QString& text) {
    const std::string s = Kept(text);
    // A "&" followed by any letter other than H or O reads as 0.
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') {
            return ReadRadix(s, 2, 16);
        }
        if (s[1] == 'O' || s[1] == 'o') {
            return ReadRadix(s, 2, 8);
        }
        return 0;
    }
    size_t at = 0;
    bool negative = false;
    // The sign is taken off and applied at the end, because std::from_chars does not accept a
    // leading "+".
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        negative = s[at] == '-';
        ++at;
    }
    std::string number;
    bool digits = false;
    while (at < s.size() && IsDigit(s[at])) {
        number += s[at++];
        digits = true;
    }
    // Digits on either side of the point are enough: "5." and ".5" both read, while "." alone sets
    // no digits and reads as 0.
    if (at < s.size() && s[at] == '.') {
        number += s[at++];
        while (at < s.size() && IsDigit(s[at])) {
            number += s[at++];
            digits = true;
        }
    }
    if (!digits) {
        return 0;
    }
    // An exponent counts only when digits follow its letter (and sign).
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E' || s[at] == 'd' || s[at] == 'D')) {
        size_t end = at + 1;
        std::string exponent = "e";
        if (end < s.size() && (s[end] == '+' || s[end] == '-')) {
            exponent += s[end++];
        }
        if (end < s.size() && IsDigit(s[end])) {
            while (end < s.size() && IsDigit(s[end])) {
                exponent += s[end++];
            }
            number += exponent;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves value alone when it is out of range: too large is infinite, too small 0.
        const bool huge = number.find("e-") == std::string::npos;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        value = 0;
    }
    return negative ? -value : value;
}

// For example 2.5 gives 2 and 3.5 gives 4.
int32_t ToWhole(double value) {
    // The default rounding mode rounds halves to even.
    return static_cast<int32_t>(std::nearbyint(value));
}

std::optional<int32_t> ReadWhole(const QString& text) {
    // Rounding comes before the range check: "2147483647.4" gives 2147483647, while "&H80000000",
    // which is 2147483648, gives nothing.
    const double rounded = std::nearbyint(Read(text));
    if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}

QString Decimal(int32_t value) {
    return QString::number(value);
}

// Uppercase and without a prefix: 255 gives "FF".
QString Hex(uint32_t value) {
    return QString::number(value, 16).toUpper();
}

// Only hexadecimal digits are accepted, with no sign, blank or prefix, and empty text gives
// nothing. The limit is checked after each digit, so the ninth digit of "100000000" already fails.
std::optional<uint32_t> ReadHex(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const QChar c : text) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c.unicode() - u'0';
        } else if (c >= u'A' && c <= u'F') {
            digit = c.unicode() - u'A' + 10;
        } else if (c >= u'a' && c <= u'f') {
            digit = c.unicode() - u'a' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

QString Time(double seconds) {
    // NaN and infinities print as "0", and so does a negative zero.
    if (seconds == 0 || !std::isfinite(seconds)) {
        // Times are finite; a zero never carries a sign.
        return QStringLiteral("0");
    }
    // to_chars writes the C locale's form whatever the program's locale is.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    const size_t exponent = text.find('e');
    std::string mantissa = text.substr(0, exponent);
    const std::string tail = exponent == std::string::npos ? std::string() : text.substr(exponent);
    // Zeros are trimmed only after a point, so "100" keeps its zeros, and "2.50" becomes "2.5". An
    // exponent's digits are kept apart in tail so they are never trimmed.
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
    }
    // The leading zero is dropped: "0.25" becomes ".25" and "-0.25" becomes "-.25".
    if (mantissa.rfind("0.", 0) == 0) {
        mantissa.erase(0, 1);
    } else if (mantissa.rfind("-0.", 0) == 0) {
        mantissa.erase(1, 1);
    }
    return QString::fromStdString(mantissa + tail);
}

}  // namespace LumetNumbers
