// Money amounts on the settlement voucher: digit boxes and capital numerals.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace hestova {

// Boxes of one amount on the voucher: 分 角 元 拾 佰 仟 万 拾万.
constexpr std::size_t amountBoxCount = 8;

// The characters of an amount text ("1234.56", "-12.50") with two decimals, least significant
// first: "654321", "0521-". A missing or one-digit fraction is padded to two digits.
std::string splitAmountDigits(std::string_view amount);

// Whether the amount, its sign included, fits the eight boxes (0 <= amount < 1,000,000 yuan;
// a negative amount above -100,000 yuan, the sign taking the box above its highest digit).
bool fitsAmountBoxes(std::string_view amount);

// The box texts, 分 first: one character each, empty above the amount's highest position.
// Throws std::out_of_range when the amount does not fit.
std::array<std::string, amountBoxCount> amountBoxes(std::string_view amount);

// The capital numeral of a digit ("0".."9"); "零" for the empty text and anything else.
std::string digitToCapital(std::string_view digit);

// "零 拾 零 万 壹 仟 贰 佰 叁 拾 肆 元 伍 角 陆 分 " for 1234.56: eight numerals with their units,
// no zero suppressed. A negative amount is preceded by "负 ". Throws std::out_of_range when the
// amount does not fit the boxes.
std::string amountInWords(std::string_view amount);

} // namespace hestova
