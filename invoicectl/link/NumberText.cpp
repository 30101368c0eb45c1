/*
 * Reads and writes numbers in text with std::from_chars and std::to_chars, which ignore the
 * process locale. leadingDouble and leadingInteger skip white space, take the number at the start
 * of a text and ignore whatever follows it.
 */
#include "link/NumberText.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace invoice {
namespace {

// Gives an empty view when the text is empty or holds only the six C white-space characters.
std::string_view skipSpace(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\n\v\f\r");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

} // namespace

double leadingDouble(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    // from_chars does not accept a leading '+', so one sign is taken off here. A second sign ends
    // the read with 0: "+-5" gives 0, not -5.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-'))
            return 0.0;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data())
        return 0.0;
    if (error == std::errc::result_out_of_range) {
        // Too small (a negative exponent) or too large to hold, as strtod reads them.
        const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
        const auto exponent = number.find_first_of("eE");
        value = exponent != std::string_view::npos && number.substr(exponent + 1).starts_with('-') ? 0.0
                                                                                                   : HUGE_VAL;
    }
    return negative ? -value : value;
}

std::uint32_t leadingInteger(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Unsigned arithmetic wraps modulo 2^32, so "-1" gives 4294967295 and "4294967296" gives 0.
    return negative ? 0u - value : value;
}

std::string fixedFourDecimals(double value) {
    // 400 bytes hold any finite double in fixed notation with four decimals. If the conversion
    // fails, the result is an empty string.
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return error == std::errc() ? std::string(text, end) : std::string();
}

} // namespace invoice
