/*
 * Reads header numbers leniently. LeadingNumber drops blanks, tabs and line feeds, then copies the
 * longest prefix shaped like a signed decimal with an optional exponent. ReadHeaderNumber converts
 * that text with from_chars, rounds halves to even and checks the 32-bit range.
 */
#include "app/history/header_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The characters of text that can form the leading number, with the skipped ones left out.
std::string LeadingNumber(const QString& text) {
    std::string kept;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n') {
            continue;
        }
        // Non-ASCII characters become '\x7f'. That matches no digit, sign, point or exponent, so
        // it ends the number instead of being read as part of it.
        kept += c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x7f';
    }
    size_t at = 0;
    std::string number;
    // Only one sign, and only first: "+-5" keeps "+", finds no digit and reads as 0.
    if (at < kept.size() && (kept[at] == '+' || kept[at] == '-')) {
        number += kept[at++];
    }
    bool digits = false;
    while (at < kept.size() && IsDigit(kept[at])) {
        number += kept[at++];
        digits = true;
    }
    // ".5" and "5." both count, since digits on either side of the point suffice; "." alone has
    // none.
    if (at < kept.size() && kept[at] == '.') {
        number += kept[at++];
        while (at < kept.size() && IsDigit(kept[at])) {
            number += kept[at++];
            digits = true;
        }
    }
    if (!digits) {
        return std::string();
    }
    // An exponent counts only when digits follow it.
    if (at < kept.size() && (kept[at] == 'e' || kept[at] == 'E')) {
        // "12e" and "12e+" keep only "12"; "1.5e3" is kept whole.
        size_t end = at + 1;
        if (end < kept.size() && (kept[end] == '+' || kept[end] == '-')) {
            ++end;
        }
        if (end < kept.size() && IsDigit(kept[end])) {
            while (end < kept.size() && IsDigit(kept[end])) {
                ++end;
            }
            number += kept.substr(at, end - at);
        }
    }
    return number;
}

}  // namespace

std::optional<int32_t> ReadHeaderNumber(const QString& text) {
    std::string number = LeadingNumber(text);
    // A text with no leading number reads as 0, not as a failure.
    if (number.empty()) {
        return 0;
    }
    bool negative = false;
    // std::from_chars accepts no leading '+', so the sign is removed here and applied after
    // parsing.
    if (number[0] == '+' || number[0] == '-') {
        negative = number[0] == '-';
        number.erase(0, 1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // An exponent too large for a double, such as "1e999", fails here and yields no value.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    // The default rounding mode rounds halves to even.
    const double rounded = std::nearbyint(negative ? -value : value);
    // "2147483647.4" rounds to 2147483647 and fits; "2147483648" yields no value.
    if (rounded < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}
