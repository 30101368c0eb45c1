/*
 * Turns a voucher row, which maps column names to text, into the named texts that the report
 * templates fill: step vouchers, settlement vouchers and staff names. It also formats dates and
 * draws check numbers. Values are parsed as Decimal, and a missing or empty column reads as zero.
 * Weights are kilograms. PrintUnits.tons chooses between grouped kilograms and tonnes with three
 * decimals. In tonne mode prices keep their stored digits; in kilogram mode they are divided by
 * 1000. Text that is not numeric throws std::invalid_argument.
 */
#include "VoucherTexts.h"

#include "AmountDigits.h"
#include "decimal/decimal.h"
#include "text/format_float.h"

#include <charconv>
#include <random>
#include <stdexcept>

namespace hestova {
namespace {

using zv::Decimal;
using zv::formatFloat;

// A missing column gives an empty string, which number() then reads as zero.
std::string text(const VoucherRow& row, std::string_view column) {
    const auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
}

// NULL reads as 0, as the data-aware fields do.
Decimal number(const VoucherRow& row, std::string_view column) {
    const std::string value = text(row, column);
    if (value.empty())
        return Decimal();
    const auto parsed = Decimal::parse(value);
    // Text that is present but does not parse throws, naming the column, instead of printing a
    // wrong amount.
    if (!parsed)
        throw std::invalid_argument("列 " + std::string(column) + " 不是数值：" + value);
    return *parsed;
}

// A price as the database field shows it: its digits without trailing fraction zeros.
std::string stored(const VoucherRow& row, std::string_view column) {
    return formatFloat("", number(row, column));
}

Decimal perThousand(const Decimal& value) {
    // The scale is raised by three digits, so dividing by 1000 is exact and no rounding happens.
    // For example, 2450.5 at scale 1 becomes 2.4505 at scale 4.
    return value.divide(Decimal::fromInt(1000), value.scale() + 3, zv::RoundingMode::HalfAwayFromZero);
}

std::string weight(const Decimal& kilograms, const PrintUnits& units) {
    // In tonne mode, 12345 kg is divided to 12.345 before the three-decimal pattern; in kilogram
    // mode, the kilograms go to the grouped integer pattern unchanged.
    return units.tons ? formatFloat("##0.000", perThousand(kilograms)) : formatFloat("#,##0", kilograms);
}

std::string unitText(const PrintUnits& units) {
    return units.tons ? "单位：元/吨" : "单位：元/公斤";
}

std::string perKilogramFormat(const PrintUnits& units) {
    // Only the text "3" chooses three decimals; any other setting, blank included, gives four.
    return units.standardPriceDecimals == "3" ? "##0.000" : "##0.0000";
}

// Kilogram weights of the tonne mode print "0" for nothing.
std::string weightOrZero(const Decimal& kilograms, const PrintUnits& units) {
    // The substitution applies only in tonne mode; in kilogram mode a zero weight goes through the
    // normal pattern.
    return units.tons && kilograms.isZero() ? "0" : weight(kilograms, units);
}

std::string money(const Decimal& value) {
    return formatFloat("##0.00", value);
}

void addDigits(std::vector<NamedText>& texts, const std::string& amount, char group) {
    static constexpr const char* units[amountBoxCount] = {"Fen", "Jiao", "Yuan", "Shi",
                                                          "Bai", "Qian", "Wan",  "ShiWan"};
    // Box i is named "m" + units[i] + the group character, so group '1' gives "mFen1" through
    // "mShiWan1".
    const auto boxes = amountBoxes(amount);
    for (std::size_t i = 0; i < amountBoxCount; ++i)
        texts.push_back({std::string("m") + units[i] + group, boxes[i]});
}

} // namespace

// Every flow gets the branch, price, gross, tare, net and unit texts. Only inbound also gets the
// deduction, net after deduction, admixture deduction, standard price and payable texts.
std::vector<NamedText> stepVoucherTexts(const VoucherRow& row, Flow flow, std::string_view branch,
                                        const PrintUnits& units) {
    const bool inbound = flow == Flow::Inbound;
    std::vector<NamedText> texts{{"mCorp1", std::string(branch)}};
    if (inbound) {
        const Decimal deduction = number(row, "水扣量");
        texts.push_back({"mSKZ", weight(deduction, units)});
        // The net after deduction is 净重 minus 水扣量; for example, 30000 − 450 gives 29550 kg before
        // the unit conversion.
        texts.push_back({"mCZ", weight(number(row, "净重") - deduction, units)});
    }
    const Decimal price = number(row, "实际单价");
    // This kilogram-mode price uses a fixed four-decimal pattern and ignores
    // standardPriceDecimals, unlike mBZDJ below.
    texts.push_back(
        {"mDanjia", units.tons ? stored(row, "实际单价") : formatFloat("##0.0000", perThousand(price))});
    texts.push_back({"mMZ", weight(number(row, "毛重"), units)});
    texts.push_back({"mPZ", weight(number(row, "皮重"), units)});
    texts.push_back({"mJZ", weight(number(row, "净重"), units)});
    if (inbound) {
        texts.push_back({"mKZ", weightOrZero(number(row, "掺杂扣重"), units)});
        const Decimal standard = number(row, "标准单价");
        std::string standardText = "0";
        // A zero standard price prints the literal "0" instead of a formatted price.
        if (!standard.isZero())
            standardText = units.tons ? stored(row, "标准单价")
                                      : formatFloat(perKilogramFormat(units), perThousand(standard));
        texts.push_back({"mBZDJ", standardText});
    }
    texts.push_back({"mDanwei", unitText(units)});
    if (inbound)
        texts.push_back({"mYFK", formatFloat("##,##0.00", number(row, "应付款"))});
    return texts;
}

std::vector<NamedText> settlementTexts(const VoucherRow& row, const SettlementOptions& options) {
    const PrintUnits& units = options.units;
    const bool standardMode = options.standardPriceMode;
    // Standard price mode reads the "2" columns for payable and paid amounts, and 扣整晒费2 instead of
    // 扣整晒费1. The unloading fee reads 卸车费2 in both modes.
    const std::string payable = money(number(row, standardMode ? "应付款2" : "应付款"));
    const std::string unloading = money(number(row, "卸车费2"));
    const std::string drying = money(number(row, standardMode ? "扣整晒费2" : "扣整晒费1"));
    const std::string paid = money(number(row, standardMode ? "实付款2" : "实付款"));

    const auto price = [&](std::string_view column) {
        return units.tons ? stored(row, column)
                          : formatFloat(perKilogramFormat(units), perThousand(number(row, column)));
    };
    const Decimal deduction = number(row, "水扣量2");

    std::vector<NamedText> texts{
        {"memoTaxNo", options.taxNumber},
        {"memoCorp2", options.branch + "(结算单)" + options.reprintMark.value_or("")},
        {"memoXCFL", "扣卸" + options.unloadingRate + "元"},
        {"mSFKJ", money(number(row, "水分扣价"))},
        {"mDanwei", unitText(units)},
        {"mSKL", weight(deduction, units)},
        {"mKLHJZ", weight(number(row, "净重") - deduction, units)},
    };
    if (standardMode) {
        // In standard mode mBZDJ is blanked, mDanjia shows the standard price, and the two
        // captions swap.
        texts.push_back({"mBZDJ", ""});
        texts.push_back({"mDanjia", price("标准单价")});
        texts.push_back({"mBZDJxx", "单 价"});
        texts.push_back({"mDanjiaxx", "标准单价"});
    } else {
        texts.push_back({"mDanjia", price("实际单价")});
        texts.push_back({"mBZDJxx", "标准单价"});
        texts.push_back({"mDanjiaxx", "单 价"});
    }
    texts.push_back({"mMZ", weight(number(row, "毛重"), units)});
    texts.push_back({"mPZ", weight(number(row, "皮重"), units)});
    texts.push_back({"mJZ", weight(number(row, "净重"), units)});
    texts.push_back({"mKZ", weightOrZero(number(row, "掺杂扣重"), units)});
    texts.push_back({"mRand", options.checkNumber});
    // The four amounts fill digit-box groups 1, 2, 5 and 3; the paid amount is also written out in
    // words.
    addDigits(texts, payable, '1');
    addDigits(texts, unloading, '2');
    addDigits(texts, drying, '5');
    addDigits(texts, paid, '3');
    texts.push_back({"mSFK", amountInWords(paid)});
    return texts;
}

std::vector<NamedText> staffTexts(const VoucherRow& row,
                                  const std::vector<std::pair<std::string, std::string>>& objectColumns,
                                  const std::function<std::string(std::string_view column)>& override) {
    std::vector<NamedText> texts;
    for (const auto& [object, column] : objectColumns) {
        // A non-empty override wins; an empty one falls back to the row's own column text.
        std::string name = override(column);
        texts.push_back({object, name.empty() ? text(row, column) : std::move(name)});
    }
    return texts;
}

std::vector<NamedText> dualGrossTexts(const VoucherRow& row,
                                      const std::function<std::string(std::string_view column)>& override) {
    // The gross weight here is always grouped kilograms, whatever PrintUnits says.
    std::vector<NamedText> texts{{"mMZ", formatFloat("#,##0", number(row, "毛重"))}};
    for (NamedText& t :
         staffTexts(row, {{"mLRY", "录入员"}, {"mJYY", "检验员"}, {"mMZY", "毛重员"}}, override))
        texts.push_back(std::move(t));
    return texts;
}

std::string longDateTime(std::string_view time, bool withTime) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const auto field = [&](std::size_t at, std::size_t length, int& out) {
        if (time.size() < at + length)
            return false;
        const auto [end, error] = std::from_chars(time.data() + at, time.data() + at + length, out);
        return error == std::errc() && end == time.data() + at + length;
    };
    // The three field calls run first and succeed only when the text has at least ten characters,
    // so the checks on time[4] and time[7] never read past the end.
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day) || time[4] != '-' || time[7] != '-')
        return {};
    // std::to_string drops leading zeros, so a month of "03" prints as 3.
    std::string result =
        std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) + "日";
    if (!withTime)
        return result;
    // A text shorter than 19 characters keeps hour, minute and second at zero and prints "
    // 0:00:00". A time part that does not parse empties the whole result.
    if (time.size() >= 19 && !(field(11, 2, hour) && field(14, 2, minute) && field(17, 2, second)))
        return {};
    const auto two = [](int v) {
        // Minutes and seconds are padded to two digits; the hour is not padded.
        return std::string(v < 10 ? "0" : "") + std::to_string(v);
    };
    return result + " " + std::to_string(hour) + ":" + two(minute) + ":" + two(second);
}

std::string drawCheckNumber(std::string_view bound) {
    const auto first = bound.find_first_not_of(' ');
    // Only spaces are trimmed; an all-space bound becomes empty and is rejected below.
    bound = first == std::string_view::npos ? std::string_view()
                                            : bound.substr(first, bound.find_last_not_of(' ') - first + 1);
    long long limit = 0;
    const auto [end, error] = std::from_chars(bound.data(), bound.data() + bound.size(), limit);
    if (bound.empty() || error != std::errc() || end != bound.data() + bound.size() || limit <= 0)
        throw std::invalid_argument("系统参数1005（校验码上限）应为正整数：" + std::string(bound));
    std::random_device source;
    // A fresh random_device seeds each draw. The result is uniform over 0 to limit − 1, so a bound
    // of 10000 gives 0 to 9999.
    return std::to_string(std::uniform_int_distribution<long long>(0, limit - 1)(source));
}

} // namespace hestova
