/*
 * Turns an amount text into per-box digits and capital numerals for the voucher by reversing the
 * text, so index 0 is the 分 position. amountBoxes and amountInWords both check that the result
 * fits the eight boxes first and throw std::out_of_range otherwise.
 */
#include "AmountDigits.h"

#include <algorithm>
#include <stdexcept>

namespace hestova {
namespace {

void requireFit(std::string_view amount) {
    if (!fitsAmountBoxes(amount))
        throw std::out_of_range("金额超出凭证的位数：" + std::string(amount));
}

bool isNegative(std::string_view amount) {
    // Leading spaces are skipped; an empty or all-space text is not negative.
    const auto first = amount.find_first_not_of(' ');
    return first != std::string_view::npos && amount[first] == '-';
}

} // namespace

std::string splitAmountDigits(std::string_view amount) {
    std::string reversed(amount.rbegin(), amount.rend());
    // Reversal makes this the last point of the original text: for "1234.5" the reversed "5.4321"
    // gives fraction "5" and rest "4321", padded to "05" + "4321".
    const auto point = reversed.find('.');
    std::string fraction = point == std::string::npos ? std::string() : reversed.substr(0, point);
    const std::string rest = point == std::string::npos ? reversed : reversed.substr(point + 1);
    if (fraction.size() == 1)
        fraction.insert(0, "0");
    else if (fraction.empty())
        fraction = "00";
    return fraction + rest;
}

bool fitsAmountBoxes(std::string_view amount) {
    return splitAmountDigits(amount).size() <= amountBoxCount;
}

std::array<std::string, amountBoxCount> amountBoxes(std::string_view amount) {
    requireFit(amount);
    const std::string digits = splitAmountDigits(amount);
    std::array<std::string, amountBoxCount> boxes;
    // Boxes above the amount's highest digit stay empty.
    for (std::size_t i = 0; i < digits.size(); ++i)
        boxes[i] = digits.substr(i, 1);
    return boxes;
}

std::string digitToCapital(std::string_view digit) {
    static constexpr const char* numerals[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9')
        return numerals[0];
    return numerals[digit[0] - '0'];
}

std::string amountInWords(std::string_view amount) {
    requireFit(amount);
    static constexpr const char* units[amountBoxCount] = {"分", "角", "元", "拾", "佰", "仟", "万", "拾"};
    std::string digits = splitAmountDigits(amount);
    // A minus sign becomes a space, which digitToCapital turns into 零; the sign is written once as
    // 负 instead.
    std::replace(digits.begin(), digits.end(), '-', ' ');
    std::string words = isNegative(amount) ? "负 " : "";
    // Counts down from the highest box: "-12.50" has digits "0521 ", so boxes 7 to 4 read 零 and 拾
    // 元 角 分 read 壹 贰 伍 零.
    for (std::size_t i = amountBoxCount; i-- > 0;) {
        const std::string_view digit = i < digits.size() ? std::string_view(digits).substr(i, 1) : "";
        words += digitToCapital(digit) + " " + units[i] + " ";
    }
    return words;
}

} // namespace hestova
