// The tare weighing's amounts on exact decimals, rounded as each value is shown.
#include "InboundAmounts.h"

#include <gtest/gtest.h>

namespace {

using hestova::workflows::AmountInputs;
using hestova::workflows::amountsProblem;
using hestova::workflows::InboundAmounts;

zv::Decimal d(const char* text) {
    return *zv::Decimal::parse(text);
}

// (水分 - 标准水分) * rate / 100, as the database works it out.
zv::Decimal factor(const char* moisture, const char* standard, const char* rate) {
    return ((d(moisture) - d(standard)) * d(rate))
        .divide(zv::Decimal::fromInt(100), 10, zv::RoundingMode::HalfAwayFromZero);
}

struct Case {
    const char* name;
    long long gross, tare, admixture;
    const char* moisture;
    const char* deductionRate;
    const char* dryingRate;
    const char* actualPrice;
    const char* standardPrice;
    const char* unloadingRate;
    bool standardPricing;
    long long net, deduction, pure;
    const char* payable;
    const char* unloadingFee;
    const char* drying;
    const char* paid;
};

class Amounts : public ::testing::TestWithParam<Case> {};

TEST_P(Amounts, RoundedAsShown) {
    const Case& c = GetParam();
    AmountInputs in;
    in.grossWeight = c.gross;
    in.tareWeight = c.tare;
    in.admixture = c.admixture;
    in.deductionFactor = factor(c.moisture, "14", c.deductionRate);
    in.dryingFactor = factor(c.moisture, "14", c.dryingRate);
    in.actualPrice = d(c.actualPrice);
    in.standardPrice = d(c.standardPrice);
    in.unloadingRate = d(c.unloadingRate);
    in.standardPricing = c.standardPricing;

    const auto out = InboundAmounts(in);
    EXPECT_EQ(out.netWeight, c.net);
    EXPECT_EQ(out.waterDeduction, c.deduction);
    EXPECT_EQ(out.pureWeight, c.pure);
    EXPECT_EQ(out.payable.toString(), c.payable);
    EXPECT_EQ(out.unloadingFee.toString(), c.unloadingFee);
    EXPECT_EQ(out.dryingDeduction.toString(), c.drying);
    EXPECT_EQ(out.paid.toString(), c.paid);
}

INSTANTIATE_TEST_SUITE_P(
    TareWeighing, Amounts,
    ::testing::Values(
        // The worked example: 1220 × 19400 / 1000; the drying deduction on the rounded payable.
        Case{"StandardPrice", 30000, 10000, 0, "16.5", "1.2", "0.5", "1183", "1220", "2", true, 20000, 600,
             19400, "23668.00", "40.00", "295.85", "23332.15"},
        // The actual price ignores the moisture deduction.
        Case{"ActualPrice", 30000, 10000, 0, "16.5", "1.2", "0.5", "1183", "1220", "2", false, 20000, 600,
             19400, "23660.00", "40.00", "295.75", "23324.25"},
        Case{"AdmixtureLowersTheNet", 30000, 10000, 250, "16.5", "1.2", "0.5", "1183", "1220", "2", true,
             19750, 593, 19157, "23371.54", "39.50", "292.14", "23039.90"},
        Case{"DeductionHalfUp", 30250, 10000, 0, "14.5", "1.2", "0", "1000", "1000", "0", true, 20250, 122,
             20128, "20128.00", "0.00", "0.00", "20128.00"},
        // Below the standard moisture: a negative deduction and drying raise the pure weight and the paid.
        Case{"DeductionHalfDown", 30250, 10000, 0, "13.5", "1.2", "0.5", "1000", "1000", "0", true, 20250,
             -122, 20372, "20372.00", "0.00", "-50.93", "20422.93"},
        Case{"PayableHalfCent", 11010, 10000, 0, "14", "1.2", "0.5", "1000", "1220.5", "0", true, 1010, 0,
             1010, "1232.71", "0.00", "0.00", "1232.71"},
        Case{"DryingHalfCent", 11007, 10000, 0, "17.0", "0", "0.50", "1000", "1000", "0", false, 1007, 0,
             1007, "1007.00", "0.00", "15.11", "991.89"},
        Case{"DryingHalfCentAgain", 11021, 10000, 0, "17.0", "0", "0.50", "1000", "1000", "0", false, 1021, 0,
             1021, "1021.00", "0.00", "15.32", "1005.68"},
        // The state reserve's unloading rate 0.
        Case{"ReserveWithoutUnloadingFee", 30000, 10000, 0, "14", "1.2", "0.5", "1183", "1220", "0", true,
             20000, 0, 20000, "24400.00", "0.00", "0.00", "24400.00"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Amounts that cannot be stored: a deduction above the net weight, or a negative amount payable or paid.
TEST(AmountsProblem, NamesWhatCannotBeStored) {
    const struct {
        const char* moisture;
        const char* actualPrice;
        const char* unloadingRate;
        bool standardPricing;
        const char* problem; // nullptr: stored
        long long admixture = 0;
    } cases[] = {
        {"16.5", "1183", "2", true, nullptr},
        // (100 - 14) × 1.2 % of the net weight is more than the net weight.
        {"100", "1183", "2", true, "水扣重20640公斤超过了净重20000公斤，不能保存！请检查该凭证的水分。"},
        // A deduction of nearly the whole net weight: what is left pays no unloading fee.
        {"97.3", "1183", "0", true, nullptr},
        {"97.3", "1183", "2", true, "实付款-34.31元是负数，不能保存！"},
        {"16.5", "-1300", "2", false, "应付款-26000.00元是负数，不能保存！"},
        {"16.5", "1", "2", false, "实付款-20.25元是负数，不能保存！"},
        {"14", "0", "0", false, nullptr},
        {"14", "0", "0", false, "掺杂扣重超过了毛重减皮重，净重为-5000公斤，不能保存！", 25000},
    };
    for (const auto& c : cases) {
        AmountInputs in;
        in.grossWeight = 30000;
        in.tareWeight = 10000;
        in.admixture = c.admixture;
        in.deductionFactor = factor(c.moisture, "14", "1.2");
        in.dryingFactor = factor(c.moisture, "14", "0.5");
        in.actualPrice = d(c.actualPrice);
        in.standardPrice = d("1220");
        in.unloadingRate = d(c.unloadingRate);
        in.standardPricing = c.standardPricing;
        const auto problem = amountsProblem(InboundAmounts(in));
        EXPECT_EQ(problem.value_or("").toStdString(), c.problem ? c.problem : "") << c.moisture;
    }
}

} // namespace
