/*
 * Tests for openScalePort and currentFrameCut against a pseudo-terminal linked as COM1. SetUp
 * writes the settings of scale 2 into a temporary ini and marks scale 2 as current, so the scale
 * the ini selects is the one that gets opened. The fields start at 7, 7, 7 so a test can tell
 * whether openScalePort filled them. A failed open is reported through the message callback, while
 * a bad setting throws zv::DeviceError.
 */
#include "ScalePort.h"
#include "ScaleSettings.h"
#include "serial/testing/pseudo_terminal.h"

#include <QLineEdit>
#include <filesystem>
#include <gtest/gtest.h>
#include <termios.h>

namespace hestova {
namespace {

namespace fs = std::filesystem;

class ScalePortTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/scale_port_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ini = std::make_unique<zv::IniFile>(dir / "qz.ini");
        // COM1 in the port folder points at the slave side of the pseudo-terminal, whose line
        // settings the test can read back.
        ports.link(1, line.slavePath());
        ini->writeString("称重器", "current", "2");
        ScaleSettings scale;
        scale.comport = "1";
        scale.baud = "4800";
        scale.parity = "e";
        scale.dataBits = "7";
        scale.threshold = "10";
        scale.start = "3";
        scale.length = "6";
        scale.keychar = ",";
        scale.reversed = true;
        writeScaleSettings(*ini, 2, scale);
    }
    void TearDown() override { fs::remove_all(dir); }

    bool open(std::string_view weighbridgeSwitch) {
        return openScalePort(comm, weight, weighbridgeSwitch, *ini, fields,
                             [&](const QString& text) { messages << text; });
    }

    fs::path dir;
    std::unique_ptr<zv::IniFile> ini;
    zv::testing::PseudoTerminal line;
    zv::testing::ComPortFolder ports;
    zv::TMSComm comm;
    QLineEdit weight;
    // Values that the settings do not use, to show whether openScalePort filled the fields.
    FrameFields fields{7, 7, 7};
    QStringList messages;
};

TEST_F(ScalePortTest, SwitchedOffLeavesThePortAlone) {
    weight.setReadOnly(true);
    // With the weighbridge switch "0" the call returns false and makes the weight field editable,
    // and neither the port nor the fields change.
    EXPECT_FALSE(open("0"));
    EXPECT_FALSE(weight.isReadOnly());
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(fields.start, 7);
}

TEST_F(ScalePortTest, OpensTheCurrentScale) {
    EXPECT_TRUE(open("1"));
    EXPECT_TRUE(weight.isReadOnly());
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.CommPort(), 1);
    // The settings string joins baud, parity and data bits from the ini with a stop bit of 1,
    // which SetUp never set.
    EXPECT_EQ(comm.Settings(), "4800,e,7,1");
    EXPECT_EQ(comm.RThreshold(), 10);
    // Buffer size 256 and input length 0 are set even though the ini holds neither.
    EXPECT_EQ(comm.InBufferSize(), 256);
    EXPECT_EQ(comm.InputLen(), 0);
    EXPECT_EQ(fields.start, 3);
    EXPECT_EQ(fields.length, 6);
    EXPECT_EQ(fields.reversed, 1);
    const termios t = line.lineSettings();
    // The baud rate from the ini reaches the real line.
    EXPECT_EQ(cfgetispeed(&t), B4800);
    EXPECT_TRUE(messages.isEmpty());

    const FrameCut cut = currentFrameCut(*ini);
    EXPECT_EQ(cut.key, ",");
    EXPECT_EQ(cut.start, 3);
    EXPECT_EQ(cut.length, 6);
}

TEST_F(ScalePortTest, OpenFailureIsShownAndKeepsTheFields) {
    // Removing the link makes opening the port fail.
    ports.unlink(1);
    EXPECT_FALSE(open("1"));
    // The failure is shown once through the callback, and the fields keep their values. The weight
    // field is left read-only, as openScalePort made it before the port failed.
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(scaleNotReadyMessage)});
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(fields.start, 7);
    EXPECT_TRUE(weight.isReadOnly());
}

// The error names the setting and its text in Chinese, as the error box shows it.
TEST_F(ScalePortTest, ConfigurationErrorsThrowNamingTheSetting) {
    struct Case {
        const char* key;
        const char* value;
        const char* restore;
        const char* told;
    };
    for (const Case& c :
         {Case{"comport", "xx", "1", "称重器的端口“xx”不正确"},
          Case{"comport", "0", "1", "称重器的端口“0”不正确"},
          Case{"threshold", "xx", "10", "称重器的接收阈值“xx”不正确"},
          Case{"comset1", "xx", "4800", "称重器的串口参数（波特率,校验位,数据位,停止位）“xx,e,7,1”"},
          Case{"comset2", "x", "e", "“4800,x,7,1”不正确"}, Case{"comset3", "9", "7", "“4800,e,9,1”不正确"}}) {
        // Each case writes one bad value, expects the thrown text to contain its part, then
        // restores the value so the next case fails only on its own key. comset1 to comset3 hold
        // baud, parity and data bits, and the thrown text quotes the whole joined settings string.
        ini->writeString("称重器2", c.key, c.value);
        try {
            open("1");
            ADD_FAILURE() << c.key << " " << c.value << " was taken";
        } catch (const zv::DeviceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.told), std::string::npos) << error.what();
        }
        EXPECT_FALSE(comm.PortOpen());
        ini->writeString("称重器2", c.key, c.restore);
    }
    // Bad settings throw instead of using the message callback, and with every value restored the
    // port opens again.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(open("1"));
}

} // namespace
} // namespace hestova
