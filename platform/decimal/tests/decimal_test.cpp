/*
 * Unit tests for Decimal: accepted and refused texts, comparison by value, exact arithmetic and
 * overflow, rounding in each mode, division to a chosen scale, and a worked weighing-and-payment
 * calculation checked to the cent.
 */
#include "decimal/decimal.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace zv {
namespace {

Decimal dec(std::string_view text) {
    auto value = Decimal::parse(text);
    // A typo in a test literal throws, so the test fails instead of using an empty value.
    if (!value)
        throw std::invalid_argument("bad test number " + std::string(text));
    return *value;
}

TEST(DecimalParse, AcceptsPlainNumbersAndKeepsTheirScale) {
    const struct {
        const char* text;
        const char* printed;
        int scale;
    } cases[] = {
        {"0", "0", 0},
        {" -12.50 ", "-12.50", 2},
        {"+3", "3", 0},
        {".5", "0.5", 1},
        {"7.", "7", 0},
        {"0007.010", "7.010", 3},
        {"-0.00", "0.00", 2},
        {"\t1183.4\n", "1183.4", 1},
        {"-0.05", "-0.05", 2},
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 0},
    };
    // Each case checks the printed text and the scale. "7." prints "7" because no digits follow
    // the point, and "-0.00" loses its sign.
    for (const auto& c : cases) {
        const auto value = Decimal::parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->toString(), c.printed) << c.text;
        EXPECT_EQ(value->scale(), c.scale) << c.text;
    }
    EXPECT_FALSE(dec("-0.00").isNegative());
}

TEST(DecimalParse, RefusesAnythingButAPlainNumber) {
    // The last entries are 39 digits (10^38) and 31 decimal places (scale above 30); full-width
    // digits fail because only ASCII '0' to '9' count.
    for (const char* text :
         {"", " ", "-", ".", "+.", "1e3", "1E3", "1,000", "12a", "1.2.3", "- 1", "--1", "0x10", "NaN", "inf",
          "１２", "1 000", "100000000000000000000000000000000000000", "0.0000000000000000000000000000001"})
        EXPECT_FALSE(Decimal::parse(text).has_value()) << text;
}

TEST(DecimalCompare, ComparesValuesNotSpellings) {
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    // A different scale and a signed zero still compare equal by value.
    EXPECT_EQ(dec("0.00"), dec("-0"));
    // The pairs cross signs, scales and both extremes; -0.5 before -0.49 checks the comparison of
    // negative fractions.
    const char* ascending[] = {"-99999999999999999999999999999999999999",
                               "-1",
                               "-0.5",
                               "-0.49",
                               "0",
                               "0.001",
                               "0.01",
                               "1",
                               "1.0000000000000000000000000001",
                               "99999999999999999999999999999999999999"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(dec(ascending[i]), dec(ascending[i + 1])) << ascending[i];
        EXPECT_GT(dec(ascending[i + 1]), dec(ascending[i])) << ascending[i];
    }
}

TEST(DecimalArithmetic, IsExact) {
    EXPECT_EQ((dec("0.1") + dec("0.2")).toString(), "0.3");
    EXPECT_EQ((dec("1.25") - dec("3.5")).toString(), "-2.25");
    // The product's scale is 1 + 2 = 3.
    EXPECT_EQ((dec("-1.5") * dec("0.25")).toString(), "-0.375");
    EXPECT_EQ((-dec("2.50")).toString(), "-2.50");
    EXPECT_EQ(Decimal::fromInt(LLONG_MIN).toInt64(), LLONG_MIN);
    EXPECT_EQ(dec("12.00").toInt64(), 12);
    EXPECT_THROW(dec("1.5").toInt64(), std::domain_error);
    // 10^20 exceeds the largest long long, about 9.2 × 10^18.
    EXPECT_THROW(dec("100000000000000000000").toInt64(), std::overflow_error);
}

TEST(DecimalArithmetic, OverflowThrowsInsteadOfWrapping) {
    const Decimal largest = dec("99999999999999999999999999999999999999");
    EXPECT_THROW(largest + dec("1"), std::overflow_error);
    EXPECT_THROW(-largest - dec("1"), std::overflow_error);
    EXPECT_THROW(largest * dec("2"), std::overflow_error);
    EXPECT_THROW(largest + dec("0.1"), std::overflow_error); // no room for the fraction
    // Each factor has scale 15; the first product reaches the maximum scale of 30, and × 0.1 would
    // need 31.
    EXPECT_THROW(dec("0.000000000000001") * dec("0.000000000000001") * dec("0.1"), std::overflow_error);
    EXPECT_THROW(dec("1").round(Decimal::maxScale + 1, RoundingMode::HalfEven), std::overflow_error);
}

TEST(DecimalRound, RoundsByMode) {
    constexpr auto even = RoundingMode::HalfEven;
    constexpr auto away = RoundingMode::HalfAwayFromZero;
    constexpr auto trunc = RoundingMode::TowardZero;
    const struct {
        const char* value;
        int places;
        RoundingMode mode;
        const char* expected;
    } cases[] = {
        {"1234.5", 0, even, "1234"},   {"1235.5", 0, even, "1236"}, {"-1234.5", 0, even, "-1234"},
        {"-1235.5", 0, even, "-1236"}, {"1183.4", 0, even, "1183"}, {"1183.4", -1, even, "1180"},
        {"1225", -1, even, "1220"},    {"1235", -1, even, "1240"},  {"1234.50001", 0, even, "1235"},
        {"913.5", 0, away, "914"},     {"-913.5", 0, away, "-914"}, {"912.4999", 0, away, "912"},
        {"2.345", 2, away, "2.35"},    {"2.345", 2, even, "2.34"},  {"2.355", 2, even, "2.36"},
        {"-0.005", 2, away, "-0.01"},  {"-0.004", 2, away, "0.00"}, {"2.349", 2, trunc, "2.34"},
        {"-2.349", 2, trunc, "-2.34"}, {"1.5", 3, even, "1.500"},   {"-5", -1, away, "-10"},
        {"4.99", -1, away, "0"},
    };
    // Among the cases, "-0.004" rounds away to coefficient 0 and prints "0.00" with no sign, and
    // "4.99" at -1 gives 0 at scale 0.
    for (const auto& c : cases)
        EXPECT_EQ(dec(c.value).round(c.places, c.mode).toString(), c.expected)
            << c.value << " to " << c.places;
}

TEST(DecimalDivide, RoundsTheQuotientToTheAskedScale) {
    constexpr auto even = RoundingMode::HalfEven;
    constexpr auto away = RoundingMode::HalfAwayFromZero;
    const struct {
        const char* dividend;
        const char* divisor;
        int scale;
        RoundingMode mode;
        const char* expected;
    } cases[] = {
        {"1", "3", 4, even, "0.3333"},     {"2", "3", 4, even, "0.6667"},
        {"-2", "3", 4, away, "-0.6667"},   {"1", "8", 2, even, "0.12"},
        {"1", "8", 2, away, "0.13"},       {"1", "-8", 2, away, "-0.13"},
        {"10", "0.25", 0, even, "40"},     {"0.001", "1000", 6, even, "0.000001"},
        {"4.5", "0.01", 1, even, "450.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dec(c.dividend).divide(dec(c.divisor), c.scale, c.mode).toString(), c.expected)
            << c.dividend << " / " << c.divisor;
    // A zero divisor is detected whatever its scale.
    EXPECT_THROW(dec("1").divide(dec("0.00"), 2, even), std::domain_error);
}

// The tare-weighing example: net 20000 kg, moisture 16.5 against 14, rate 1.2, 水分扣价 0.5, price 1220.
TEST(DecimalAmounts, WeightTimesPricePerTonne) {
    constexpr auto away = RoundingMode::HalfAwayFromZero;
    const Decimal thousand = Decimal::fromInt(1000);
    const Decimal net = Decimal::fromInt(20000);
    // 2.5 × 1.2 × 0.01 = 0.0300 at scale 4; times 20000 it is 600.0000, which rounds to 600.
    const Decimal aa = (dec("16.5") - dec("14")) * dec("1.2") * dec("0.01");
    const Decimal waterDeduction = (aa * net).round(0, away);
    EXPECT_EQ(waterDeduction.toInt64(), 600);

    // 1220 × 19400 = 23668000, divided by 1000 at two places gives 23668.00; unloading is 2 ×
    // 20000 / 1000 = 40.00.
    const Decimal payable = (dec("1220") * (net - waterDeduction)).divide(thousand, 2, away);
    const Decimal unloading = (dec("2") * net).divide(thousand, 2, away);
    // 2.5 × 0.5 × 0.01 = 0.0125, and 23668.00 × 0.0125 = 295.850000, which rounds to 295.85.
    const Decimal kzsf = (dec("16.5") - dec("14")) * dec("0.5") * dec("0.01");
    const Decimal drying = (payable * kzsf).round(2, away);
    EXPECT_EQ(payable.toString(), "23668.00");
    EXPECT_EQ(unloading.toString(), "40.00");
    EXPECT_EQ(drying.toString(), "295.85");
    EXPECT_EQ((payable - unloading - drying).toString(), "23332.15");

    // (1 − 0.0300) × 1220 = 1183.4000 at scale 4, equal to 1183.4 by value.
    const Decimal corrected = (Decimal::fromInt(1) - aa) * dec("1220");
    EXPECT_EQ(corrected, dec("1183.4"));

    // Halves of a cent and of a kilogram go away from zero, also below the standard moisture.
    EXPECT_EQ((dec("1183.5") * Decimal::fromInt(19)).divide(thousand, 2, away).toString(), "22.49");
    // 3555 / 1000 = 3.555 is an exact tie, and rounding away gives 3.56.
    EXPECT_EQ((dec("1185") * Decimal::fromInt(3)).divide(thousand, 2, away).toString(), "3.56");
    // -0.025 × 20100 = -502.500, a tie that rounds away from zero to -503.
    EXPECT_EQ((dec("-0.025") * Decimal::fromInt(20100)).round(0, away).toInt64(), -503);
}

} // namespace
} // namespace zv
