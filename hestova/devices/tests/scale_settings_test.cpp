/*
 * Checks the scale settings helpers against an ini file in a fresh temporary directory. The areas
 * covered are the values read when keys are missing, a write and read round trip, keyBytes, the
 * usecount list format and integer parsing. Each fixture test gets its own directory from mkdtemp,
 * and TearDown removes it.
 */
#include "ScaleSettings.h"
#include "devices/device_error.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace hestova {
namespace {

namespace fs = std::filesystem;

class ScaleSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/scale_settings_test.XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place, so after the call pattern holds the
        // created directory's path; a failed ASSERT here ends the test before dir is used.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(ScaleSettingsTest, MissingKeysReadAsAWorkingPort) {
    // Nothing has been written to this path, so every key read below is missing and comes back as
    // its default.
    zv::IniFile ini(dir / "qz.ini");
    const ScaleSettings s = readScaleSettings(ini, 1);
    EXPECT_EQ(s.comport, "1");
    EXPECT_EQ(s.commSettings(), "9600,n,8,1");
    EXPECT_EQ(s.threshold, "12");
    EXPECT_EQ(s.frameCut().key, "xx");
    EXPECT_EQ(s.frameCut().start, 4);
    EXPECT_EQ(s.frameCut().length, 5);
    EXPECT_FALSE(s.reversed);
    EXPECT_EQ(currentScale(ini), 1);
    EXPECT_EQ(scaleCount(ini), 1);
}

TEST_F(ScaleSettingsTest, WriteAndReadBack) {
    zv::IniFile ini(dir / "qz.ini");
    ScaleSettings s;
    s.name = "二号地磅";
    s.comport = "3";
    s.baud = "1200";
    s.parity = "e";
    s.dataBits = "7";
    s.stopBits = "2";
    s.threshold = "20";
    s.start = "8";
    s.length = "6";
    s.keychar = ",";
    s.reversed = true;
    // Besides the plain fields, the name is also stored under seq, and reversed is stored as "1"
    // or "0" under return, as the reads below check.
    writeScaleSettings(ini, 2, s);
    EXPECT_EQ(ini.readString("称重器2", "seq", ""), "二号地磅");
    EXPECT_EQ(ini.readString("称重器2", "return", ""), "1");
    const ScaleSettings back = readScaleSettings(ini, 2);
    EXPECT_EQ(back.name, "二号地磅");
    EXPECT_EQ(back.commSettings(), "1200,e,7,2");
    EXPECT_EQ(back.frameCut().key, ",");
    EXPECT_TRUE(back.reversed);
    s.reversed = false;
    writeScaleSettings(ini, 2, s);
    EXPECT_EQ(ini.readString("称重器2", "return", ""), "0");
}

TEST(KeyBytes, GbkAsTheIndicatorSendsIt) {
    // keyBytes returns the exact byte sequence the indicator sends for the key characters; ASCII
    // passes through unchanged, and empty stays empty.
    EXPECT_EQ(keyBytes("重"), "\xd6\xd8");
    EXPECT_EQ(keyBytes(",kg"), ",kg");
    EXPECT_EQ(keyBytes(""), "");
    try {
        keyBytes("\xf0\x9f\x98\x80"); // an emoji: no GBK code
        ADD_FAILURE() << "no error";
    } catch (const zv::DeviceError& error) {
        EXPECT_STREQ(error.what(),
                     "关键字符“\xf0\x9f\x98\x80”中有称重仪表发不出的字符，请在“称重仪器设置”中改正。");
    }
}

TEST_F(ScaleSettingsTest, UseCountIsAList) {
    EXPECT_EQ(parseUseCount("1,2,"), (std::set<int>{1, 2}));
    // The list is split on commas and compared as whole numbers, not searched as text.
    EXPECT_EQ(parseUseCount("10,"), (std::set<int>{10})); // 1 is not in 10
    EXPECT_EQ(parseUseCount("1"), (std::set<int>{1}));
    // Empty and non-numeric pieces are dropped rather than failing the whole list.
    EXPECT_EQ(parseUseCount(",x,3"), (std::set<int>{3}));
    EXPECT_EQ(formatUseCount({1, 2}), "1,2,");
    EXPECT_EQ(formatUseCount({}), "");
}

TEST_F(ScaleSettingsTest, IntegerConversion) {
    EXPECT_EQ(parseInteger("12"), 12);
    EXPECT_EQ(parseInteger(" +7"), 7);
    EXPECT_EQ(parseInteger("-3"), -3);
    // Trailing spaces, a lone sign and a value beyond the int range all give nullopt; only leading
    // spaces and a sign are accepted.
    for (const char* bad : {"", "xx", "1x", "1 ", "+", "99999999999"})
        EXPECT_EQ(parseInteger(bad), std::nullopt) << bad;
    zv::IniFile ini(dir / "qz.ini");
    // A current value that is not an integer falls back to scale 1.
    ini.writeString("称重器", "current", "two");
    EXPECT_EQ(currentScale(ini), 1);
}

} // namespace
} // namespace hestova
