#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::odbc {

// Exact decimal number as it crosses the database boundary, kept as its plain decimal text.
// parse() accepts an optional sign, digits and an optional fraction ("-12.50", ".5", "3.").
class DecimalValue {
public:
    static std::optional<DecimalValue> parse(std::string_view text);
    const std::string& toString() const { return text_; }
    bool operator==(const DecimalValue&) const = default;

private:
    explicit DecimalValue(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace zv::odbc
