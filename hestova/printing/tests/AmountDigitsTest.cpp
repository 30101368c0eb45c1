/*
 * Checks the amount helpers against fixed amounts: the digit string reversed lowest place first,
 * the split into boxes, the capital-numeral words, the refusal of amounts too large for the boxes,
 * and the single-digit conversion. Each case runs all four calls, so the helpers must agree on
 * every amount.
 */
#include "AmountDigits.h"

#include <gtest/gtest.h>

namespace hestova {
namespace {

struct AmountCase {
    const char* amount;
    const char* digits;
    // Cases list only the filled boxes; the remaining array elements are value-initialised to
    // empty strings, so every box above the highest digit, or above the sign, must come back
    // empty.
    std::array<std::string, amountBoxCount> boxes; // 分 first
    const char* words;
};

// Worked case: "1234.56" drops the point and reverses to "654321", so box 0 holds 6 for 分 and box
// 5 holds 1 for 仟. The words name all eight places from 拾万 down to 分, with zeros where the amount
// has no digit.
TEST(AmountDigitsTest, DigitsBoxesAndWords) {
    const AmountCase cases[] = {
        {"0.00", "000", {"0", "0", "0"}, "零 拾 零 万 零 仟 零 佰 零 拾 零 元 零 角 零 分 "},
        {"5.00", "005", {"0", "0", "5"}, "零 拾 零 万 零 仟 零 佰 零 拾 伍 元 零 角 零 分 "},
        {"1234.56",
         "654321",
         {"6", "5", "4", "3", "2", "1"},
         "零 拾 零 万 壹 仟 贰 佰 叁 拾 肆 元 伍 角 陆 分 "},
        {"100050.70",
         "07050001",
         {"0", "7", "0", "5", "0", "0", "0", "1"},
         "壹 拾 零 万 零 仟 零 佰 伍 拾 零 元 柒 角 零 分 "},
        {"999999.99",
         "99999999",
         {"9", "9", "9", "9", "9", "9", "9", "9"},
         "玖 拾 玖 万 玖 仟 玖 佰 玖 拾 玖 元 玖 角 玖 分 "},
        // The sign is kept: in the box above the highest digit, and before the words.
        {"-12.50", "0521-", {"0", "5", "2", "1", "-"}, "负 零 拾 零 万 零 仟 零 佰 壹 拾 贰 元 伍 角 零 分 "},
        {"-0.05", "500-", {"5", "0", "0", "-"}, "负 零 拾 零 万 零 仟 零 佰 零 拾 零 元 零 角 伍 分 "},
        {"-99999.99",
         "9999999-",
         {"9", "9", "9", "9", "9", "9", "9", "-"},
         "负 零 拾 玖 万 玖 仟 玖 佰 玖 拾 玖 元 玖 角 玖 分 "},
        // Fractions padded as the callers' texts may lack them.
        {"7.5", "057", {"0", "5", "7"}, "零 拾 零 万 零 仟 零 佰 零 拾 柒 元 伍 角 零 分 "},
        {"42", "0024", {"0", "0", "2", "4"}, "零 拾 零 万 零 仟 零 佰 肆 拾 贰 元 零 角 零 分 "},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(splitAmountDigits(c.amount), c.digits);
        EXPECT_TRUE(fitsAmountBoxes(c.amount));
        EXPECT_EQ(amountBoxes(c.amount), c.boxes);
        EXPECT_EQ(amountInWords(c.amount), c.words);
    }
}

// Eight boxes hold at most 999999.99. A negative amount needs one more box for the sign, so
// "-100000.00" (eight digits plus the sign) is refused. fitsAmountBoxes answers false without
// throwing, while amountBoxes and amountInWords throw std::out_of_range.
TEST(AmountDigitsTest, AmountsBeyondTheBoxesAreRefused) {
    for (const char* amount : {"1000000.00", "1234567.89", "-100000.00"}) {
        SCOPED_TRACE(amount);
        EXPECT_FALSE(fitsAmountBoxes(amount));
        EXPECT_THROW(amountBoxes(amount), std::out_of_range);
        EXPECT_THROW(amountInWords(amount), std::out_of_range);
    }
    // splitAmountDigits itself has no box limit: it returns all nine digits of an amount that does
    // not fit.
    EXPECT_EQ(splitAmountDigits("1000000.00"), "000000001");
}

// Only a single digit maps to its capital numeral; empty text, a sign, a letter, two digits or a
// blank all give 零.
TEST(AmountDigitsTest, DigitToCapital) {
    const char* numerals[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(digitToCapital(std::to_string(d)), numerals[d]);
    for (const char* other : {"", "-", "x", "12", " "})
        EXPECT_EQ(digitToCapital(other), "零") << other;
}

} // namespace
} // namespace hestova
