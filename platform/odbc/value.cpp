/*
 * Parses and prints the fixed date and time text forms of DateTime, and maps each Value
 * alternative to a ValueKind with conversions between kinds. Parsing checks the exact separator
 * positions and digit counts, then the calendar ranges. Printing writes fixed-width, zero-padded
 * fields. A conversion returns an empty optional when the source kind or text does not fit the
 * target.
 */
#include "odbc/value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace zv::odbc {
namespace {

// Reads exactly `width` digits at `pos`.
bool readNumber(std::string_view text, std::size_t pos, std::size_t width, int& out) {
    // The bounds check keeps from_chars inside the view. The end comparison rejects a field where
    // a non-digit stops the parse early.
    if (pos + width > text.size())
        return false;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + width, out);
    return ec == std::errc() && end == text.data() + pos + width;
}

bool readTime(std::string_view text, DateTime& dt) {
    return text.size() == 8 && text[2] == ':' && text[5] == ':' && readNumber(text, 0, 2, dt.hour) &&
           readNumber(text, 3, 2, dt.minute) && readNumber(text, 6, 2, dt.second) && dt.hour < 24 &&
           dt.minute < 60 && dt.second < 60;
}

bool readDate(std::string_view text, DateTime& dt) {
    // February allows 29 here; the leap rule below then refuses that day outside leap years. For
    // example, 2023 fails (2023 % 4 is 3), 2024 passes, and 1900 fails (divisible by 100 but not
    // by 400).
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !readNumber(text, 0, 4, dt.year) ||
        !readNumber(text, 5, 2, dt.month) || !readNumber(text, 8, 2, dt.day))
        return false;
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > days[dt.month - 1])
        return false;
    bool leap = (dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0;
    return !(dt.month == 2 && dt.day == 29 && !leap);
}

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T out{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Trailing characters invalidate the whole text, so '12a' gives nothing rather than 12.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return out;
}

// "yyyy-MM-dd" or "hh:mm:ss": three numbers, the first `firstWidth` digits wide and the others two,
// written by hand (a backup writes millions of them); snprintf only for a negative one.
std::string partsText(std::array<int, 3> parts, int firstWidth, char separator) {
    // A negative part cannot be written digit by digit, so snprintf prints it with its sign: hour
    // -1 gives '-1:05:09'.
    if (std::ranges::any_of(parts, [](int part) { return part < 0; })) {
        char buf[32];
        std::snprintf(buf, sizeof buf, firstWidth == 4 ? "%04d%c%02d%c%02d" : "%02d%c%02d%c%02d", parts[0],
                      separator, parts[1], separator, parts[2]);
        return buf;
    }
    // The string starts filled with the separator, and put writes each number right to left,
    // ending just before a separator. For a date (length 10), 2013 fills indexes 0 to 3, 12 fills
    // 5 and 6, and 18 fills 8 and 9, leaving '-' at 4 and 7.
    std::string text(static_cast<std::size_t>(firstWidth) + 6, separator);
    const auto put = [&](std::size_t end, int value, int width) {
        for (int i = 1; i <= width; ++i, value /= 10)
            text[end - i] = static_cast<char>('0' + value % 10);
    };
    const auto first = static_cast<std::size_t>(firstWidth);
    put(first, parts[0], firstWidth);
    put(first + 3, parts[1], 2);
    put(first + 6, parts[2], 2);
    return text;
}

} // namespace

std::optional<DateTime> DateTime::parse(std::string_view text) {
    DateTime dt;
    // The length alone picks the form: 8 is a time, 10 is a date, and 19 is a date and time with a
    // space or 'T' at index 10. Any other length fails.
    if (text.size() == 8)
        return readTime(text, dt) ? std::optional(dt) : std::nullopt;
    if (text.size() == 10)
        return readDate(text, dt) ? std::optional(dt) : std::nullopt;
    if (text.size() == 19 && (text[10] == ' ' || text[10] == 'T') && readDate(text.substr(0, 10), dt) &&
        readTime(text.substr(11), dt))
        return dt;
    return std::nullopt;
}

std::string DateTime::dateText() const {
    // The modulo keeps each part within its field width, so the text keeps a fixed length; a year
    // of 987 prints as 0987.
    return partsText({year % 10000, month % 100, day % 100}, 4, '-');
}

std::string DateTime::timeText() const {
    return partsText({hour % 100, minute % 100, second % 100}, 2, ':');
}

ValueKind Value::kind() const {
    // The first five alternatives map to kinds by index. Any later alternative is a Tagged value
    // carrying its own kind, which is how dates and times are stored.
    switch (data_.index()) {
    case 0:
        return ValueKind::Null;
    case 1:
        return ValueKind::Text;
    case 2:
        return ValueKind::Integer;
    case 3:
        return ValueKind::Decimal;
    case 4:
        return ValueKind::Float;
    default:
        return std::get<Tagged>(data_).kind;
    }
}

std::string Value::toText() const {
    switch (kind()) {
    case ValueKind::Null:
        return {};
    case ValueKind::Text:
        return text();
    case ValueKind::Integer:
        return std::to_string(integer());
    case ValueKind::Decimal:
        return decimal().toString();
    case ValueKind::Float: {
        char buf[32];
        // to_chars writes the shortest form that reads back to the same double, so 0.1 prints as
        // 0.1. If it fails, the result is an empty string.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, floating());
        return std::string(buf, ec == std::errc() ? end : buf);
    }
    case ValueKind::Date:
        return dateTimeParts().dateText();
    case ValueKind::Time:
        return dateTimeParts().timeText();
    case ValueKind::DateTime:
        return dateTimeParts().dateText() + " " + dateTimeParts().timeText();
    }
    return {};
}

std::optional<std::int64_t> Value::toInteger() const {
    switch (kind()) {
    case ValueKind::Integer:
        return integer();
    case ValueKind::Text:
        return parseNumber<std::int64_t>(text());
    case ValueKind::Decimal: {
        const std::string& t = decimal().toString();
        // Any nonzero digit after the point refuses the conversion. Otherwise only the part before
        // the point is parsed, so 12.00 gives 12; without a point, substr takes the whole text.
        std::size_t dot = t.find('.');
        if (dot != std::string::npos && t.find_first_not_of('0', dot + 1) != std::string::npos)
            return std::nullopt;
        return parseNumber<std::int64_t>(std::string_view(t).substr(0, dot));
    }
    default:
        return std::nullopt;
    }
}

std::optional<DecimalValue> Value::toDecimal() const {
    switch (kind()) {
    case ValueKind::Decimal:
        return decimal();
    case ValueKind::Integer:
    case ValueKind::Text:
        // Integers and text pass through their text form, so the decimal parser decides what is
        // accepted.
        return DecimalValue::parse(toText());
    default:
        return std::nullopt;
    }
}

std::optional<double> Value::toFloat() const {
    switch (kind()) {
    case ValueKind::Float:
        return floating();
    case ValueKind::Integer:
        return static_cast<double>(integer());
    case ValueKind::Text:
    case ValueKind::Decimal:
        return parseNumber<double>(toText());
    default:
        return std::nullopt;
    }
}

std::optional<DateTime> Value::toDateTime() const {
    switch (kind()) {
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
        return dateTimeParts();
    case ValueKind::Text:
        return DateTime::parse(text());
    default:
        return std::nullopt;
    }
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == ValueKind::Decimal)
        return a.decimal().toString() == b.decimal().toString();
    return a.data_ == b.data_;
}

} // namespace zv::odbc
