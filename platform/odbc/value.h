#pragma once

#include "odbc/decimal_value.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zv::odbc {

// Calendar date and wall-clock time without time zone, as MariaDB's DATE, TIME and DATETIME hold them.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Accepts "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" (also with 'T' between) and "hh:mm:ss"; checks ranges.
    static std::optional<DateTime> parse(std::string_view text);
    std::string dateText() const; // "yyyy-MM-dd"
    std::string timeText() const; // "hh:mm:ss"
    auto operator<=>(const DateTime&) const = default;
};

enum class ValueKind { Null, Text, Integer, Decimal, Float, Date, Time, DateTime };

// One field value or statement parameter. NULL is its own kind, apart from the empty text.
//
// Text form of a value (toText), used wherever a field is turned into text:
//   Null      ""                         (isNull() tells it apart from an empty text)
//   Text      the UTF-8 text unchanged
//   Integer   decimal digits, '-' for negatives
//   Decimal   plain decimal notation with the scale the database gives ("14.50", "-0.5")
//   Float     shortest text that reads back to the same double ("0.1", "1e+20")
//   Date      "yyyy-MM-dd"
//   Time      "hh:mm:ss"
//   DateTime  "yyyy-MM-dd hh:mm:ss"
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(const char* text) : data_(std::string(text)) {}
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)Value(T number)
        : data_(static_cast<std::int64_t>(number)) {}
    Value(bool) = delete;
    Value(DecimalValue number) : data_(std::move(number)) {}
    Value(double number) : data_(number) {}

    static Value date(DateTime d) { return Value(Tagged{d, ValueKind::Date}); }
    static Value time(DateTime t) { return Value(Tagged{t, ValueKind::Time}); }
    static Value dateTime(DateTime dt) { return Value(Tagged{dt, ValueKind::DateTime}); }

    ValueKind kind() const;
    bool isNull() const { return kind() == ValueKind::Null; }

    std::string toText() const;
    // Conversions; nullopt when the value is NULL or does not convert (texts are parsed).
    std::optional<std::int64_t> toInteger() const;
    std::optional<DecimalValue> toDecimal() const;
    std::optional<double> toFloat() const;
    std::optional<DateTime> toDateTime() const;

    // Typed access without conversion; the caller checks kind() first.
    const std::string& text() const { return std::get<std::string>(data_); }
    std::int64_t integer() const { return std::get<std::int64_t>(data_); }
    const DecimalValue& decimal() const { return std::get<DecimalValue>(data_); }
    double floating() const { return std::get<double>(data_); }
    DateTime dateTimeParts() const { return std::get<Tagged>(data_).value; }

    // Same kind and same content (decimals compare by text form, so 1.5 and 1.50 differ).
    friend bool operator==(const Value& a, const Value& b);

private:
    struct Tagged {
        DateTime value;
        ValueKind kind;
        bool operator==(const Tagged&) const = default;
    };
    explicit Value(Tagged t) : data_(t) {}

    std::variant<std::monostate, std::string, std::int64_t, DecimalValue, double, Tagged> data_;
};

} // namespace zv::odbc
