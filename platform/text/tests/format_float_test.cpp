/*
 * Checks formatFloat, which renders a Decimal by a Delphi-style pattern, against fixed tables. The
 * tables cover digit placeholders 0 and #, grouping commas, rounding of halves away from zero,
 * quoted and unquoted literal text, up to three sections for positive, negative and zero values,
 * and the empty pattern. A third test requires std::invalid_argument for patterns the function
 * does not support.
 */
#include "text/format_float.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zv {
namespace {

// Traced cases: -0.4 under #,##0 rounds to 0 and prints no minus, and a zero under # prints
// nothing. The 23-digit value keeps every digit, which a double could not. 0.001 under
// 0.00;(0.00);零 rounds to zero and so takes the third section, while an empty second section falls
// back to the first with a minus sign.
TEST(FormatFloat, FollowsDelphiPatterns) {
    const struct {
        const char* pattern;
        const char* value;
        const char* expected;
    } cases[] = {
        {"#,##0", "1234567", "1,234,567"},
        {"#,##0", "0", "0"},
        {"#,##0", "12", "12"},
        {"#,##0", "999.5", "1,000"},
        {"#,##0", "-1234.5", "-1,235"},
        {"#,##0", "-0.4", "0"},
        {"#,##0.00", "23668", "23,668.00"},
        {"#,##0.00", "295.845", "295.85"},
        {"#,##0.00", "-0.005", "-0.01"},
        {"#,##0.00", "-0.004", "0.00"},
        {"0.00", "40", "40.00"},
        {"0.00", "1234567.891", "1234567.89"},
        {"0.0", "16.25", "16.3"}, // halves away from zero, not to even
        {"0.0", "16.35", "16.4"},
        {"0.0", "0.04", "0.0"},
        {"##0.000", "19.4", "19.400"},
        {"##0.000", "0.5", "0.500"},
        {"##0.000", "1234.5675", "1234.568"},
        {"##0.0000", "1.1834", "1.1834"},
        {"##,##0.000", "1234567.8", "1,234,567.800"},
        {"00000", "42", "00042"},
        {"#.##", "0.5", ".5"},
        {"#.##", "1", "1"},
        {"#", "0", ""},
        {"0.0#", "1.5", "1.5"},
        {"0.0#", "1.255", "1.26"},
        {"#,##0.00", "12345678901234567890123.456", "12,345,678,901,234,567,890,123.46"},
        {"￥#,##0.00", "-5", "-￥5.00"},
        {"0.00元", "5", "5.00元"},
        {"0.00' kg'", "5", "5.00 kg"},
        {"\"共\"0\"车\"", "3", "共3车"},
        {"0.00;(0.00);零", "-5", "(5.00)"},
        {"0.00;(0.00);零", "0.001", "零"},
        {"0.00;(0.00);零", "5", "5.00"},
        {"0.00;;零", "-5", "-5.00"},
        {"", "1.50", "1.5"},
        {"", "-20.00", "-20"},
    };
    // The result of Decimal::parse is dereferenced unchecked, so every value in the table must be
    // one it accepts.
    for (const auto& c : cases)
        EXPECT_EQ(formatFloat(c.pattern, *Decimal::parse(c.value)), c.expected)
            << c.pattern << " with " << c.value;
}

// The examples table of Delphi's FormatFloat documentation (values 1234, -1234, 0.5, 0).
TEST(FormatFloat, MatchesDelphisDocumentedExamples) {
    const struct {
        const char* pattern;
        const char* expected[4];
    } cases[] = {
        {"0", {"1234", "-1234", "1", "0"}},
        {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
        {"#.##", {"1234", "-1234", ".5", ""}},
        {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
        {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
        {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
    };
    // Values line up by index with each case's expected[4].
    const char* values[] = {"1234", "-1234", "0.5", "0"};
    for (const auto& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(formatFloat(c.pattern, *Decimal::parse(values[i])), c.expected[i])
                << c.pattern << " with " << values[i];
}

// Covered: an exponent, a literal minus between digit placeholders, and a quoted literal between
// them.
TEST(FormatFloat, RefusesPatternsItCannotHonour) {
    for (const char* pattern : {"0.00E+00", "000-000", "0'x'0"})
        EXPECT_THROW(formatFloat(pattern, Decimal::fromInt(1)), std::invalid_argument) << pattern;
}

} // namespace
} // namespace zv
