#include "app/lighting_editor/simulator/lumet_numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace LumetNumbers {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The text without the characters the reading ignores, cut at the first one that is not ASCII.
std::string Significant(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (IsBlank(u)) {
            continue;
        }
        if (u >= 0x80) {
            break;
        }
        out.push_back(static_cast<char>(u));
    }
    return out;
}

bool IsDigit(char c, int radix) {
    if (radix == 16) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    }
    return c >= '0' && c < static_cast<char>('0' + radix);
}

double ReadWhole(const std::string& digits, int radix) {
    double value = 0;
    for (const char c : digits) {
        if (!IsDigit(c, radix)) {
            break;
        }
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        value = value * radix + d;
    }
    return value;
}

}  // namespace

double Read(const QString& text) {
    const std::string s = Significant(text);
    if (s.size() >= 2 && s[0] == '&') {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        if (kind == 'H') {
            return ReadWhole(s.substr(2), 16);
        }
        if (kind == 'O') {
            return ReadWhole(s.substr(2), 8);
        }
        return 0;
    }

    // The longest prefix that is a number: sign, digits, fraction, then an exponent only when it has
    // digits.
    std::string number;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        number.push_back(s[i++]);
    }
    bool digits = false;
    for (; i < s.size() && IsDigit(s[i], 10); ++i, digits = true) {
        number.push_back(s[i]);
    }
    if (i < s.size() && s[i] == '.') {
        number.push_back(s[i++]);
        for (; i < s.size() && IsDigit(s[i], 10); ++i, digits = true) {
            number.push_back(s[i]);
        }
    }
    if (!digits) {
        return 0;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::string exponent = "e";
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponent.push_back(s[j++]);
        }
        const size_t firstDigit = j;
        for (; j < s.size() && IsDigit(s[j], 10); ++j) {
            exponent.push_back(s[j]);
        }
        if (j > firstDigit) {
            number += exponent;
        }
    }
    // from_chars takes no "+" and no "." without digits before it.
    std::string form = number[0] == '+' ? number.substr(1) : number;
    double value = 0;
    const auto result = std::from_chars(form.data(), form.data() + form.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small needs a negative exponent; anything else out of range is too large.
        if (form.find("e-") != std::string::npos) {
            return 0.0;
        }
        const double infinity = std::numeric_limits<double>::infinity();
        return form[0] == '-' ? -infinity : infinity;
    }
    return result.ec == std::errc() ? value : 0.0;
}

std::optional<int32_t> ToWhole(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::nearbyint(value);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(whole);
}

std::optional<int32_t> ReadWhole(const QString& text) {
    return ToWhole(Read(text));
}

QString Decimal(int32_t value) {
    return QString::number(value);
}

QString Hex(uint32_t value) {
    return QString::number(value, 16).toUpper();
}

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

namespace {

// seconds in the C locale's form whatever the program's locale is, without trailing zeros and without
// the "0" before the point; digits 0 takes as few significant digits as read back to seconds exactly.
std::string TimeText(double seconds, int digits) {
    char buffer[64];
    const auto result =
        digits > 0
            ? std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general, digits)
            : std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general);
    std::string text(buffer, result.ptr);
    const size_t exponent = text.find('e');
    std::string mantissa = text.substr(0, exponent);
    const std::string tail = exponent == std::string::npos ? std::string() : text.substr(exponent);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
    }
    if (mantissa.rfind("0.", 0) == 0) {
        mantissa.erase(0, 1);
    } else if (mantissa.rfind("-0.", 0) == 0) {
        mantissa.erase(1, 1);
    }
    return mantissa + tail;
}

}  // namespace

QString Time(double seconds) {
    if (seconds == 0 || !std::isfinite(seconds)) {
        // Times are finite; a zero never carries a sign.
        return QStringLiteral("0");
    }
    // Fifteen digits are the documents' form, and every time the editor makes reads back from them.
    // A time read from a document may need more (the largest double rounds to 15 digits above the
    // largest double, and so reads back as infinite): it gets the digits that read back exactly, so
    // that a saved document opens to the records it was saved from.
    const QString rounded = QString::fromStdString(TimeText(seconds, 15));
    if (Read(rounded) == seconds) {
        return rounded;
    }
    return QString::fromStdString(TimeText(seconds, 0));
}

}  // namespace LumetNumbers
