/*
 * Checks and rewrites the text of a decimal number (optional sign, digits, optional point and
 * digits) into one shape before a DecimalValue is built from it.
 */
#include "odbc/decimal_value.h"

#include <cctype>

namespace zv::odbc {

std::optional<DecimalValue> DecimalValue::parse(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-')
            out += '-';
        ++i;
    }
    std::string whole;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        whole += text[i++];
    std::string fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            fraction += text[i++];
    }
    if (i != text.size() || (whole.empty() && fraction.empty()))
        return std::nullopt;
    // A missing whole part becomes 0, and a point with no digits after it is dropped: "-.5" gives
    // "-0.5", and "+7." gives "7".
    out += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        out += "." + fraction;
    return DecimalValue(std::move(out));
}

} // namespace zv::odbc
