/*
 * Tests LookupPrice against a connected test database. The fixture seeds grain prices in wetprice
 * (keyed by moisture) and wetVolumePrice (keyed by moisture and grade), and sets parameter 1025 to
 * "水分". Each test then changes sysvexo parameters, table rows or ini entries and checks the
 * returned price record. The tests cover the corrected standard price, the grade table and its
 * missing-price message, actual mode, empty inputs that return nothing, bad parameter text that
 * throws, and the unloading fee of state storage.
 */
#include "HestovaEnvironment.h"
#include "PriceLookup.h"
#include "TfmMain.h"
#include "UnitPrice.h"

#include <gtest/gtest.h>

namespace {

using hestova::workflows::LookupPrice;
using hestova::workflows::PriceInputs;

zv::Decimal d(const char* text) {
    return *zv::Decimal::parse(text);
}

class PriceLookup : public ::testing::Test {
protected:
    // 1220 at moisture 14.0 is the 议价 standard price, 1150 at 16.5 is what actual mode reads, and
    // the 国家临时存储 row is used only by the unloading-fee test.
    PriceLookup() {
        env.connect();
        env.admin.exec("insert into wetprice(原粮品名,收购性质,水分,价格) values ('玉米','议价',14.0,1220),"
                       "('玉米','议价',16.5,1150),('玉米','国家临时存储',14.0,1300)");
        env.admin.exec("insert into wetVolumePrice(原粮品名,收购性质,水分,等级,价格) values "
                       "('玉米','议价',14.0,'一等',1240),('玉米','议价',16.5,'一等',1190)");
        parameter(1025, "水分");
    }

    // This is an update, so it changes the content of a sysvexo row that the environment already
    // holds under that code.
    void parameter(int code, const char* content) {
        env.admin.exec("update sysvexo set content=? where code=?", {content, code});
    }

    // The moisture is passed both as the text and as its parsed Decimal, and the grade defaults to
    // empty so the moisture-only key applies.
    PriceInputs inputs(const char* moisture, const char* grade = "", const char* nature = "议价") {
        return {"玉米", nature, moisture, grade, d(moisture), hestova::workflows::kStandardPriceMode};
    }

    hestova::testing::HestovaEnvironment env;
};

TEST_F(PriceLookup, StandardModeCorrectsTheStandardPriceAndStoresTheParameters) {
    // 16.5 is 2.5 points above the standard 14 at 1.2 % a point, so 1220 × (1 − 0.03) = 1183.4,
    // which rounds to 1183.
    auto price = LookupPrice(inputs("16.5"));
    ASSERT_TRUE(price);
    EXPECT_EQ(price->standardMoisture, d("14"));
    EXPECT_EQ(price->deductionRate, d("1.2"));
    EXPECT_EQ(price->dryingRate, d("0"));
    EXPECT_EQ(price->actualMoisture, d("15.5")); // the record's moisture minus the allowance 1.0
    EXPECT_EQ(price->lookupKey, "水分");
    EXPECT_EQ(price->unloadingFee, "2");
    EXPECT_EQ(price->standardPrice, d("1220"));
    EXPECT_EQ(price->actualPrice, d("1183")); // 1183.4
    EXPECT_TRUE(price->missingPriceMessage.isEmpty());

    // With 1028 set to "4" the price rounds to tens: 1183.4 gives 1180, while 14 gives the
    // uncorrected 1220. With "5", 12.5 raises the price to 1220 × 1.018 = 1241.96, which gives
    // 1242.
    parameter(1028, "4");
    EXPECT_EQ(LookupPrice(inputs("16.5"))->actualPrice, d("1180"));
    EXPECT_EQ(LookupPrice(inputs("14"))->actualPrice, d("1220"));
    parameter(1028, "5");
    EXPECT_EQ(LookupPrice(inputs("12.5"))->actualPrice, d("1242")); // 1241.96
    // A non-numeric 1027 leaves the drying rate at 0 instead of throwing, unlike codes 1020–1022
    // in the last test.
    parameter(1027, "x");
    EXPECT_EQ(LookupPrice(inputs("14"))->dryingRate, d("0"));
}

TEST_F(PriceLookup, GradeTableNeedsTheGradeAndNamesItWhenNoPriceIsFound) {
    // With the key "等级+水分" the lookup reads wetVolumePrice: 1240 × 0.97 = 1202.8 gives 1203. 二等
    // has no row, so both prices are 0 and the message names the grade.
    parameter(1025, "等级+水分");
    EXPECT_EQ(LookupPrice(inputs("16.5", "一等"))->actualPrice, d("1203")); // 1202.8
    const auto missing = LookupPrice(inputs("16.5", "二等"));
    EXPECT_EQ(missing->standardPrice, d("0"));
    EXPECT_EQ(missing->actualPrice, d("0"));
    EXPECT_EQ(missing->missingPriceMessage,
              "没有找到(标准水分:14+收购性质:议价+等级:二等)所对应的价格，请检查。");

    parameter(1025, "水分");
    // Setting 1020 to "14.50" moves the standard moisture to a value with no row, and the message
    // prints it in its shortest form, 14.5.
    parameter(1020, "14.50");
    EXPECT_EQ(LookupPrice(inputs("16.5"))->missingPriceMessage,
              "没有找到(标准水分:14.5+收购性质:议价)所对应的价格，请检查。");
}

TEST_F(PriceLookup, ActualModeReadsThePriceAtTheMeasuredMoistureUnrounded) {
    // Actual mode takes the stored price at the measured 16.5 as it stands, with no correction or
    // rounding, and still reports the standard price from the 14.0 row.
    env.admin.exec("update wetprice set 价格=1150.55 where 水分=16.5");
    auto in = inputs("16.5");
    in.priceMode = hestova::workflows::kActualPriceMode;
    EXPECT_EQ(LookupPrice(in)->actualPrice, d("1150.55"));
    EXPECT_EQ(LookupPrice(in)->standardPrice, d("1220"));

    // Without a row at the standard moisture, actual mode only reports a standard price of 0, with
    // no message.
    env.admin.exec("delete from wetprice where 水分=14.0");
    const auto noStandard = LookupPrice(in);
    EXPECT_EQ(noStandard->standardPrice, d("0"));
    EXPECT_EQ(noStandard->actualPrice, d("1150.55"));
    EXPECT_TRUE(noStandard->missingPriceMessage.isEmpty());

    // Only moistureText is changed here: 17 has no row and gives 0, while "abc" fails strict
    // parsing and throws.
    in.moistureText = "17";
    EXPECT_EQ(LookupPrice(in)->actualPrice, d("0"));
    in.moistureText = "abc";
    EXPECT_THROW(LookupPrice(in), std::invalid_argument);
}

TEST_F(PriceLookup, EmptyInputsChangeNothingAndBadParametersStopTheLookup) {
    // A blank moisture, a blank nature or an empty variety each give an empty result.
    EXPECT_FALSE(LookupPrice(inputs(" ")));
    EXPECT_FALSE(LookupPrice(inputs("16.5", "", " ")));
    auto noVariety = inputs("16.5");
    noVariety.variety = "";
    EXPECT_FALSE(LookupPrice(noVariety));

    // Each code is reset to "1" after its turn, so the next throw comes only from the code then
    // under test.
    for (int code : {1020, 1021, 1022}) {
        parameter(code, "abc");
        EXPECT_THROW(LookupPrice(inputs("16.5")), std::invalid_argument) << code;
        parameter(code, "1");
    }
}

TEST_F(PriceLookup, StateStorageHasNoUnloadingFeeUnlessTheIniSaysSo) {
    // State storage gets "0" unless the ini entry 登录/国家临时存储卸车费 is "1"; 议价 gets "2" whatever that
    // entry holds.
    EXPECT_EQ(LookupPrice(inputs("14", "", "国家临时存储"))->unloadingFee, "0");
    env.writeIni("登录", "国家临时存储卸车费", "0");
    EXPECT_EQ(LookupPrice(inputs("14", "", "国家临时存储"))->unloadingFee, "0");
    env.writeIni("登录", "国家临时存储卸车费", "1");
    EXPECT_EQ(LookupPrice(inputs("14", "", "国家临时存储"))->unloadingFee, "2");
    EXPECT_EQ(LookupPrice(inputs("14", "", "议价"))->unloadingFee, "2");
}

} // namespace
