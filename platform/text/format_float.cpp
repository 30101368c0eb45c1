/*
 * Formats an exact Decimal by a Delphi FormatFloat pattern. The pattern is split at unquoted
 * semicolons into at most three sections, each parsed into a Section of prefix, suffix,
 * placeholder counts and a thousands flag. formatFloat picks the zero, negative or positive
 * section by the value's sign and by whether it rounds to zero under the positive section. render
 * then rounds, pads and trims the digits as the section asks, and an empty section prints the
 * plain digits. Unsupported pattern forms throw std::invalid_argument.
 */
#include "text/format_float.h"

#include <stdexcept>
#include <vector>

namespace zv {
namespace {

// Example: "#,##0.0#" gives 4 integer placeholders, minIntegerDigits 1, 2 fraction placeholders,
// minFractionDigits 1 and thousands set.
struct Section {
    bool empty = true;
    std::string prefix;
    std::string suffix;
    int integerPlaceholders = 0;
    int minIntegerDigits = 0;
    int fractionPlaceholders = 0;
    int minFractionDigits = 0;
    bool thousands = false;
};

[[noreturn]] void unsupported(std::string_view pattern, const char* why) {
    throw std::invalid_argument("FormatFloat pattern \"" + std::string(pattern) + "\": " + why);
}

// Splits the pattern at ";" outside quotes (at most three sections count).
std::vector<std::string_view> splitSections(std::string_view pattern) {
    // Example: "0;'a;b'0" gives two sections, keeping the quoted semicolon. An unclosed quote
    // keeps the rest of the pattern in the last section.
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    if (sections.size() > 3)
        sections.resize(3);
    return sections;
}

Section parseSection(std::string_view text, std::string_view pattern) {
    Section section;
    section.empty = text.empty();
    bool point = false;
    bool placeholder = false;
    int firstIntegerZero = -1;
    std::string pending; // text after a placeholder or the point
    // Text before any placeholder or point becomes the prefix; later text collects in pending and
    // ends up as the suffix, and a placeholder after it throws. Example: "$0 kg" has prefix "$"
    // and suffix " kg", while "0 kg 0" throws.
    auto literal = [&](std::string_view piece) {
        if (!placeholder && !point)
            section.prefix += piece;
        else
            pending += piece;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = text.find(c, i + 1);
            // An unclosed quote takes the rest of the section as text.
            literal(text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
            i = end == std::string_view::npos ? text.size() : end;
        } else if (c == '0' || c == '#') {
            if (!pending.empty())
                unsupported(pattern, "text between digit placeholders is not supported");
            placeholder = true;
            if (point) {
                ++section.fractionPlaceholders;
                // minFractionDigits is the position of the last '0' after the point, so "0.#0"
                // keeps 2 fraction digits.
                if (c == '0')
                    section.minFractionDigits = section.fractionPlaceholders;
            } else {
                if (c == '0' && firstIntegerZero < 0)
                    firstIntegerZero = section.integerPlaceholders;
                ++section.integerPlaceholders;
            }
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() &&
                   (text[i + 1] == '+' || text[i + 1] == '-')) {
            unsupported(pattern, "exponent formats are not supported");
        } else if (c == '.' && pending.empty()) {
            point = true;
        } else if (c == ',' && pending.empty()) {
            section.thousands = true;
        } else {
            literal(text.substr(i, 1));
        }
    }
    // Every integer placeholder from the first '0' on is required, so "#0#" requires 2 digits.
    if (firstIntegerZero >= 0)
        section.minIntegerDigits = section.integerPlaceholders - firstIntegerZero;
    section.suffix = pending;
    return section;
}

std::string groupThousands(const std::string& digits) {
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Example: for "1234567", commas go before the digits with 6 and 3 left, giving
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string general(const Decimal& value) {
    std::string text = value.toString();
    // Only fraction zeros are stripped: "1.50" gives "1.5" and "2.00" gives "2", while "100" is
    // kept.
    if (value.scale() > 0) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string render(const Section& section, const Decimal& value, bool showSign) {
    if (section.empty)
        return general(value);
    // Example: "0.00" with 2.345 rounds to 2.35. The digits are taken from the absolute value, so
    // the sign is added separately.
    const Decimal rounded = value.round(section.fractionPlaceholders, RoundingMode::HalfAwayFromZero);
    const std::string digits = (rounded.isNegative() ? -rounded : rounded).toString();
    const std::size_t point = digits.find('.');
    std::string integer = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);

    // Leading zeros are removed and then restored only up to minIntegerDigits, so "#.##" prints
    // 0.5 as ".5".
    integer.erase(0, integer.find_first_not_of('0'));
    if (integer.size() < static_cast<std::size_t>(section.minIntegerDigits))
        integer.insert(0, section.minIntegerDigits - integer.size(), '0');
    if (section.thousands)
        integer = groupThousands(integer);
    // Trailing zeros beyond the required ones are dropped: "0.0#" prints 1.50 as "1.5" and 1.00 as
    // "1.0".
    while (fraction.size() > static_cast<std::size_t>(section.minFractionDigits) && fraction.back() == '0')
        fraction.pop_back();

    // Only the positive section shows a minus. A negative section gets the absolute value and must
    // spell out any sign itself.
    std::string text = showSign && rounded.isNegative() ? "-" : "";
    text += section.prefix + integer;
    if (!fraction.empty())
        text += "." + fraction;
    return text + section.suffix;
}

} // namespace

std::string formatFloat(std::string_view pattern, const Decimal& value) {
    std::vector<Section> sections;
    for (std::string_view text : splitSections(pattern))
        sections.push_back(parseSection(text, pattern));
    const Section& positive = sections[0];
    // Zero is judged by rounding under the positive section: "0.0;(0.0);nil" sends 0.04 to the
    // zero section.
    const bool zero =
        positive.empty ? value.isZero()
                       : value.round(positive.fractionPlaceholders, RoundingMode::HalfAwayFromZero).isZero();
    if (zero && sections.size() == 3 && !sections[2].empty)
        return render(sections[2], value, false);
    // Example: "0;(0)" with -2.5 renders 2.5 in the second section, rounded half away to "(3)". An
    // empty or absent negative section falls back to the positive one, with a minus.
    if (value.isNegative() && sections.size() >= 2 && !sections[1].empty)
        return render(sections[1], -value, false);
    return render(positive, value, true);
}

} // namespace zv
