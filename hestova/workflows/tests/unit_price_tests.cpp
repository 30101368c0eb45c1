/*
 * Table-driven checks of correctedStandardPrice, the shortest-text formatting of decimalText, and
 * the strict toDecimal against the falling-back toDecimalDef. Every value is written as text and
 * parsed to a Decimal, so the expected results are exact.
 */
#include "UnitPrice.h"

#include <gtest/gtest.h>

namespace {

using hestova::workflows::correctedStandardPrice;
using hestova::workflows::decimalText;

zv::Decimal d(const char* text) {
    return *zv::Decimal::parse(text);
}

// The precision is passed as text: "3" rounds to whole units, "4" to tens, and an empty text gives
// the same result as "3" in this table.
struct PriceCase {
    const char* standardPrice;
    const char* moisture;
    const char* standardMoisture;
    const char* rate;
    const char* precision;
    const char* expected;
};

class CorrectedStandardPrice : public ::testing::TestWithParam<PriceCase> {};

// The price is standardPrice × (1 − (moisture − standardMoisture) × rate / 100), rounded half to
// even. For example 1250 at 14.5 is 1242.5 and gives 1242, 1250 at 15.5 is 1227.5 and gives 1228,
// and 900 at 12.5 with rate 1.0 is 913.5 and gives 914.
TEST_P(CorrectedStandardPrice, IsExactAndRoundsHalvesToTheEvenNeighbour) {
    const PriceCase& c = GetParam();
    const zv::Decimal price = correctedStandardPrice(d(c.standardPrice), d(c.moisture), d(c.standardMoisture),
                                                     d(c.rate), c.precision);
    EXPECT_EQ(price, d(c.expected)) << price;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorrectedStandardPrice,
    ::testing::Values(
        // 2.5 points above the standard at 1.2 % each: 1183.4.
        PriceCase{"1220", "16.5", "14", "1.2", "3", "1183"},
        PriceCase{"1220", "16.5", "14", "1.2", "", "1183"},
        PriceCase{"1220", "16.5", "14", "1.2", "4", "1180"},
        // At the standard moisture the price is the rounded standard price; below it the price rises.
        PriceCase{"1220.6", "14", "14", "1.2", "3", "1221"},
        PriceCase{"1220", "12", "14", "1.2", "3", "1249"},
        // Exact halves go to the even neighbour, also where binary floating point would miss them.
        PriceCase{"1250", "14.5", "14", "1.2", "3", "1242"},
        PriceCase{"1250", "15.5", "14", "1.2", "3", "1228"},
        PriceCase{"900", "12.5", "14", "1.0", "3", "914"}, PriceCase{"920", "12.5", "14", "2.5", "3", "954"},
        PriceCase{"1234.5", "14", "14", "1.2", "3", "1234"},
        PriceCase{"1235.5", "14", "14", "1.2", "3", "1236"},
        // "4" rounds to tens, not to a tenth.
        PriceCase{"1225", "14", "14", "1.2", "4", "1220"}, PriceCase{"1235", "14", "14", "1.2", "4", "1240"},
        PriceCase{"1236", "14", "14", "1.2", "4", "1240"},
        PriceCase{"1234.9", "14", "14", "1.2", "4", "1230"}, PriceCase{"0", "16.5", "14", "1.2", "3", "0"}));

// Trailing zeros are dropped and negative zero prints as "0".
TEST(DecimalText, IsTheShortestText) {
    EXPECT_EQ(decimalText(d("14.0")), "14");
    EXPECT_EQ(decimalText(d("14.50")), "14.5");
    EXPECT_EQ(decimalText(d("1180")), "1180");
    EXPECT_EQ(decimalText(d("-0.0")), "0");
    EXPECT_EQ(decimalText(d("0.05")), "0.05");
}

// toDecimal trims surrounding spaces and throws on non-numeric or empty text, where toDecimalDef
// gives 0.
TEST(DecimalConversion, StrictOrWithFallback) {
    EXPECT_EQ(hestova::workflows::toDecimal(" 1.5 "), d("1.5"));
    EXPECT_THROW(hestova::workflows::toDecimal("abc"), std::invalid_argument);
    EXPECT_THROW(hestova::workflows::toDecimal(""), std::invalid_argument);
    EXPECT_EQ(hestova::workflows::toDecimalDef("abc"), d("0"));
}

} // namespace
