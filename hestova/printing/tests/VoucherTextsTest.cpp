/*
 * Tests the functions that turn a voucher row (column name to text) into named template texts:
 * step vouchers, settlement slips, staff names, long date-times and check numbers. Each test
 * starts from inboundRow or a copy of it, calls one function and flattens the returned NamedText
 * list with asMap. The whole result can then be compared as a map, or single objects can be looked
 * up. The expectations pin down kilogram and tonne units, the price decimals taken from the units
 * option, per-digit money boxes, exceptions for amounts that are out of range or not numbers, and
 * which inputs the date and check-number helpers accept or refuse.
 */
#include "VoucherTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace hestova {
namespace {

using testing::Contains;
using testing::ElementsAreArray;
using testing::Not;

// A later entry with the same object name overwrites an earlier one, so a duplicate would be
// hidden in comparisons. operator[] on the returned map inserts an empty text for an absent name,
// so tests that check absence use count() or at().
std::map<std::string, std::string> asMap(const std::vector<NamedText>& texts) {
    std::map<std::string, std::string> map;
    for (const NamedText& t : texts)
        map[t.object] = t.text;
    return map;
}

// The numbers agree with each other. 31250 − 11250 gives the 20000 net weight, and 20000 − 600
// gives the 19,400 expected in mCZ and mKLHJZ. 48000.00 − 40.00 − 295.85 gives the 47664.15 paid,
// and 44620.00 − 40.00 − 275.10 gives 44304.90.
const VoucherRow inboundRow = {
    {"毛重", "31250"},       {"皮重", "11250"},       {"净重", "20000"},       {"水扣量", "600"},
    {"水扣量2", "600"},      {"掺杂扣重", "0"},       {"实际单价", "2400.0"},  {"标准单价", "2300.0"},
    {"应付款", "48000.00"},  {"应付款2", "44620.00"}, {"卸车费2", "40.00"},    {"扣整晒费1", "295.85"},
    {"扣整晒费2", "275.10"}, {"实付款", "47664.15"},  {"实付款2", "44304.90"}, {"水分扣价", "0.5"},
    {"检验员", "李检"},      {"毛重员", "王毛"},
};

TEST(VoucherTextsTest, StepVoucherInKilogramsAndTons) {
    // With units {false, "4"}, weights stay in kilograms and the per-tonne prices become
    // per-kilogram prices with four decimals: 2400.0 becomes 2.4000.
    const auto kg = asMap(stepVoucherTexts(inboundRow, Flow::Inbound, "城南分库", {false, "4"}));
    const std::map<std::string, std::string> expectedKg = {
        {"mCorp1", "城南分库"}, {"mSKZ", "600"},
        {"mCZ", "19,400"},      {"mDanjia", "2.4000"},
        {"mMZ", "31,250"},      {"mPZ", "11,250"},
        {"mJZ", "20,000"},      {"mKZ", "0"},
        {"mBZDJ", "2.3000"},    {"mDanwei", "单位：元/公斤"},
        {"mYFK", "48,000.00"},
    };
    EXPECT_EQ(kg, expectedKg);
    // The same row with "3" decimals shows the standard price as 2.300.
    EXPECT_EQ(asMap(stepVoucherTexts(inboundRow, Flow::Inbound, "b", {false, "3"}))["mBZDJ"], "2.300");

    VoucherRow row = inboundRow;
    row["掺杂扣重"] = "125";
    // In tonnes, weights are divided by 1000 and keep three decimals (31250 → 31.250), and the 125
    // kg admixture deduction shows as 0.125. Prices stay per tonne without decimals (2400.0 →
    // 2400), whatever the decimals field says.
    const auto tons = asMap(stepVoucherTexts(row, Flow::Inbound, "城南分库", {true, "3"}));
    const std::map<std::string, std::string> expectedTons = {
        {"mCorp1", "城南分库"}, {"mSKZ", "0.600"},          {"mCZ", "19.400"},     {"mDanjia", "2400"},
        {"mMZ", "31.250"},      {"mPZ", "11.250"},          {"mJZ", "20.000"},     {"mKZ", "0.125"},
        {"mBZDJ", "2300"},      {"mDanwei", "单位：元/吨"}, {"mYFK", "48,000.00"},
    };
    EXPECT_EQ(tons, expectedTons);

    // Nothing deducted: "0" in tons; no standard price: "0" in both units.
    row = inboundRow;
    row["标准单价"] = "";
    EXPECT_EQ(asMap(stepVoucherTexts(row, Flow::Inbound, "b", {true, ""}))["mKZ"], "0");
    EXPECT_EQ(asMap(stepVoucherTexts(row, Flow::Inbound, "b", {true, ""}))["mBZDJ"], "0");
    EXPECT_EQ(asMap(stepVoucherTexts(row, Flow::Inbound, "b", {false, ""}))["mBZDJ"], "0");
}

TEST(VoucherTextsTest, OtherFlowsFillNoInboundColumns) {
    // Empty tare and net columns print as "0"; they are neither blanked nor refused.
    const VoucherRow row = {{"毛重", "30000"}, {"皮重", ""}, {"净重", ""}, {"实际单价", "2100.5"}};
    // Outbound and external flows give only six objects: the inbound deduction, standard-price and
    // payment objects are absent, not empty.
    for (Flow flow : {Flow::Outbound, Flow::External}) {
        const auto texts = asMap(stepVoucherTexts(row, flow, "北库", {false, ""}));
        std::set<std::string> names;
        for (const auto& [name, text] : texts)
            names.insert(name);
        EXPECT_EQ(names, (std::set<std::string>{"mCorp1", "mDanjia", "mMZ", "mPZ", "mJZ", "mDanwei"}));
        // 2100.5 per tonne shows as 2.1005 per kilogram even though the decimals field is empty.
        EXPECT_EQ(texts.at("mDanjia"), "2.1005");
        EXPECT_EQ(texts.at("mMZ"), "30,000");
        EXPECT_EQ(texts.at("mPZ"), "0"); // not weighed yet
    }
}

TEST(VoucherTextsTest, SettlementByPricingModeAndUnits) {
    SettlementOptions options;
    options.branch = "城南分库";
    options.unloadingRate = "2";
    options.taxNumber = "91110000123456789X";
    options.checkNumber = "4711";
    // Kilograms with three decimals, so the actual price 2400.0 appears below as 2.400 and the
    // standard-price object is not written at all.
    options.units = {false, "3"};
    auto texts = asMap(settlementTexts(inboundRow, options));
    EXPECT_EQ(texts["memoTaxNo"], "91110000123456789X");
    EXPECT_EQ(texts["memoCorp2"], "城南分库(结算单)");
    EXPECT_EQ(texts["memoXCFL"], "扣卸2元");
    // The moisture deduction price 0.5 is shown with two decimals.
    EXPECT_EQ(texts["mSFKJ"], "0.50");
    EXPECT_EQ(texts["mSKL"], "600");
    EXPECT_EQ(texts["mKLHJZ"], "19,400");
    EXPECT_EQ(texts["mDanjia"], "2.400");
    EXPECT_EQ(texts.count("mBZDJ"), 0u); // left as the template has it
    EXPECT_EQ(texts["mBZDJxx"], "标准单价");
    EXPECT_EQ(texts["mDanjiaxx"], "单 价");
    EXPECT_EQ(texts["mRand"], "4711");
    // 47664.15 paid: boxes 分 first
    const char* paid[] = {"5", "1", "4", "6", "6", "7", "4", ""};
    const char* units[] = {"Fen", "Jiao", "Yuan", "Shi", "Bai", "Qian", "Wan", "ShiWan"};
    // Object names are "m", then the unit, then the amount's number: 1 is 应付款, 2 is 卸车费, 3 is 实付款
    // and 5 is 扣整晒费.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(texts[std::string("m") + units[i] + "3"], paid[i]) << units[i];
    // Zeros inside an amount are printed (48000.00 puts "0" in 元), while boxes above the top digit
    // are blank (40.00 leaves 百 empty).
    EXPECT_EQ(texts["mYuan1"], "0"); // 48000.00
    EXPECT_EQ(texts["mWan1"], "4");
    EXPECT_EQ(texts["mShi2"], "4"); // 40.00
    EXPECT_EQ(texts["mBai2"], "");
    EXPECT_EQ(texts["mBai5"], "2"); // 295.85
    // The spoken form covers all eight places from 拾万 down to 分, each digit followed by its unit
    // and a space; unlike the digit boxes, leading places are written as 零.
    EXPECT_EQ(texts["mSFK"], "零 拾 肆 万 柒 仟 陆 佰 陆 拾 肆 元 壹 角 伍 分 ");

    options.units = {false, "4"};
    EXPECT_EQ(asMap(settlementTexts(inboundRow, options))["mDanjia"], "2.4000");

    // In tonnes with standard-price mode, mDanjia takes the standard price as a whole number per
    // tonne, mBZDJ is emptied and the two captions swap. The amounts come from the "2" columns:
    // 44304.90 paid and 275.10 dried deduction.
    options.units = {true, "3"};
    options.standardPriceMode = true;
    options.reprintMark = "_复打";
    texts = asMap(settlementTexts(inboundRow, options));
    EXPECT_EQ(texts["memoCorp2"], "城南分库(结算单)_复打");
    EXPECT_EQ(texts["mDanjia"], "2300");
    EXPECT_EQ(texts["mBZDJ"], "");
    EXPECT_EQ(texts["mBZDJxx"], "单 价");
    EXPECT_EQ(texts["mDanjiaxx"], "标准单价");
    EXPECT_EQ(texts["mKZ"], "0");
    EXPECT_EQ(texts["mSKL"], "0.600");
    EXPECT_EQ(texts["mMZ"], "31.250");
    EXPECT_EQ(texts["mSFK"], "零 拾 肆 万 肆 仟 叁 佰 零 拾 肆 元 玖 角 零 分 "); // 44304.90
    EXPECT_EQ(texts["mQian5"], "");                                               // 275.10
}

TEST(VoucherTextsTest, SettlementAmountsKeepTheirSignOrAreRefused) {
    VoucherRow row = inboundRow;
    row["实付款"] = "-12.5";
    // Default options are enough for the amount boxes.
    auto texts = asMap(settlementTexts(row, {}));
    // The minus sign takes the box just above the top digit: −12.5 puts 1 in 十 and "-" in 百. The
    // spoken form starts with 负.
    EXPECT_EQ(texts["mBai3"], "-");
    EXPECT_EQ(texts["mShi3"], "1");
    EXPECT_EQ(texts["mSFK"], "负 零 拾 零 万 零 仟 零 佰 壹 拾 贰 元 伍 角 零 分 ");

    // 1000000 needs more than the eight boxes from 分 to 十万, so the whole call throws out_of_range.
    row["实付款"] = "1000000";
    EXPECT_THROW(settlementTexts(row, {}), std::out_of_range);
    row = inboundRow;
    // A non-numeric amount throws invalid_argument instead of printing as 0.
    row["应付款"] = "abc";
    EXPECT_THROW(settlementTexts(row, {}), std::invalid_argument);
}

TEST(VoucherTextsTest, StaffNamesPreferTheOverride) {
    // For each object/column pair, the override wins when it returns a non-empty text. Otherwise
    // the row's column is used, and a column the row lacks (皮重员) gives "".
    const auto texts = staffTexts(inboundRow, {{"mJYY", "检验员"}, {"mMZY", "毛重员"}, {"mPZY", "皮重员"}},
                                  [](std::string_view column) { return column == "毛重员" ? "赵秤" : ""; });
    EXPECT_THAT(texts,
                ElementsAreArray(std::vector<NamedText>{{"mJYY", "李检"}, {"mMZY", "赵秤"}, {"mPZY", ""}}));
}

TEST(VoucherTextsTest, LongDateTime) {
    // Month, day and hour lose their leading zeros, while minutes and seconds keep two digits. A
    // date without a time gets 0:00:00. Empty text, or text without separators, gives "".
    EXPECT_EQ(longDateTime("2026-12-03 09:05:07", true), "2026年12月3日 9:05:07");
    EXPECT_EQ(longDateTime("2026-12-03 19:45:00", false), "2026年12月3日");
    EXPECT_EQ(longDateTime("2026-01-20", true), "2026年1月20日 0:00:00");
    EXPECT_EQ(longDateTime("", true), "");
    EXPECT_EQ(longDateTime("20261203", true), "");
}

TEST(VoucherTextsTest, CheckNumbers) {
    // A limit of 1 can only draw "0". Draws fall in [0, limit), and spaces around the limit are
    // accepted.
    EXPECT_EQ(drawCheckNumber("1"), "0");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string n = drawCheckNumber(" 1000 ");
        const int value = std::stoi(n);
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 1000);
        seen.insert(n);
    }
    // More than 100 distinct values in 200 draws from 1000 shows that the draws are spread out,
    // not fixed.
    EXPECT_GT(seen.size(), 100u);
    // Empty, non-numeric, zero, negative, fractional and overflowing limits are all refused with
    // invalid_argument.
    for (const char* bad : {"", "abc", "0", "-5", "1.5", "99999999999999999999"})
        EXPECT_THROW(drawCheckNumber(bad), std::invalid_argument) << bad;
}

} // namespace
} // namespace hestova
