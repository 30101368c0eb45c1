#include "devices/scale_frame.h"

#include <string_view>

namespace zv {

// Any format other than the three names is taken as a layout itself.
std::string scaleFrameLayout(const std::string& format) {
    if (format == "comma")
        return "A1,{sign}{weight}B";
    if (format == "stx")
        return "\\x02{sign}{weight}000000\\x03";
    if (format == "plain")
        return "{weight}\\r\\n";
    return format;
}

std::string scaleFrame(const std::string& layout, long long weight, int digits, std::size_t* weightAt) {
    // The magnitude is zero-padded to digits, so -42 with 5 digits gives "00042" with the sign
    // '-'.
    std::string digitsText = std::to_string(weight < 0 ? -weight : weight);
    if (static_cast<int>(digitsText.size()) < digits)
        digitsText.insert(0, static_cast<std::size_t>(digits) - digitsText.size(), '0');
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const std::string_view rest = std::string_view(layout).substr(i);
        if (rest.starts_with("{sign}")) {
            out += weight < 0 ? '-' : '+';
            i += 5;
        } else if (rest.starts_with("{weight}")) {
            // weightAt receives the offset of the first weight digit in the output.
            if (weightAt != nullptr)
                *weightAt = out.size();
            out += digitsText;
            i += 7;
        } else if (rest.starts_with("\\x") && rest.size() >= 4) {
            // The two characters after \x are read as hex, so "\x02" becomes byte 2.
            out += static_cast<char>(std::stoi(std::string(rest.substr(2, 2)), nullptr, 16));
            i += 3;
        } else if (rest.starts_with("\\r")) {
            out += '\r';
            ++i;
        } else if (rest.starts_with("\\n")) {
            out += '\n';
            ++i;
        } else if (rest.starts_with("\\\\")) {
            out += '\\';
            ++i;
        } else {
            // Anything else is copied as is, including a lone backslash.
            out += layout[i];
        }
    }
    return out;
}

} // namespace zv
