/*
 * Tests of parameter number parsing and formatting, and of the rules by which each switch reader
 * interprets stored text.
 */
#include "HestovaEnvironment.h"
#include "SystemParameters.h"

#include <gtest/gtest.h>

namespace {

// Text is trimmed before parsing. Non-numbers, empty text, inf and nan all read as 0, and "-0"
// prints as "0". Up to 15 significant digits are printed, so 0.1 + 0.2 shows as "0.3".
TEST(ParameterNumbers, ReadAndWrittenInGeneralForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.20", "1.2"},
        {"1.0", "1"},
        {" 14 ", "14"},
        {"abc", "0"},
        {"", "0"},
        {"-0", "0"},
        {"inf", "0"},
        {"nan", "0"},
        {"2.5e1", "25"},
        {"0.1", "0.1"},
        {"123456789.123456", "123456789.123456"},
    };
    for (const auto& [text, general] : cases)
        EXPECT_EQ(hestova::generalNumberText(hestova::parameterNumber(text)), general) << text;
    EXPECT_EQ(hestova::generalNumberText(0.1 + 0.2), "0.3"); // 15 significant digits
}

// A missing row reads as empty text. isSwitchOn accepts only "1". isPrintSwitchOn reads an
// integer, so "01" is on and "x" is off. printsWithoutPreview is on for "2".
TEST(SystemParameterReading, SwitchesFollowTheirReadersRules) {
    hestova::testing::HestovaEnvironment env;
    env.connect();
    auto set = [&](int code, const char* content) {
        env.admin.exec("update sysvexo set content=? where code=?", {content, std::int64_t{code}});
    };
    EXPECT_EQ(hestova::readSystemParameter(hestova::kStandardMoisture), "14");
    EXPECT_EQ(hestova::readSystemParameter(4242), ""); // missing row
    set(hestova::kCameraOn, "1");
    EXPECT_TRUE(hestova::isSwitchOn(hestova::kCameraOn));
    set(hestova::kCameraOn, "2");
    EXPECT_FALSE(hestova::isSwitchOn(hestova::kCameraOn));
    set(hestova::kPrintInboundEntry, "01");
    EXPECT_TRUE(hestova::isPrintSwitchOn(hestova::kPrintInboundEntry));
    set(hestova::kPrintInboundEntry, "x");
    EXPECT_FALSE(hestova::isPrintSwitchOn(hestova::kPrintInboundEntry));
    set(hestova::kPrintWithoutPreview, "2");
    EXPECT_TRUE(hestova::printsWithoutPreview());
    set(hestova::kPrintWithoutPreview, "0");
    EXPECT_FALSE(hestova::printsWithoutPreview());
}

} // namespace
