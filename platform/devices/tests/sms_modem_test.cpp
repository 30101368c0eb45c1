// The modem library against the modem simulator on a pseudo-terminal.
#include "devices/sms_modem.h"
#include "devices/sms_pdu.h"
#include "devices/testing/sms_simulator.h"
#include "testing/wait_scale.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace zv::sms;
using zv::testing::SentMessage;
using zv::testing::SmsSimulator;

// Returns piece concatenated times times, or an empty string when times is zero or negative.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SmsPdu, PartsCarryTheWholeTextInOrder) {
    struct Case {
        std::string number;
        std::string text;
        std::size_t parts;
    };
    // The cases sit around part boundaries: 70 of these characters fit in one part, 71 need two,
    // and 134 plus one need three.
    const Case cases[] = {
        {"13912345678", "Hello, 短信发送测试！", 1},
        {"+8613912345678", repeated("粮", 70), 1},
        {"10086", repeated("粮", 71), 2},
        {"10086", repeated("粮", 134) + "x", 3},
        // a character outside the basic plane is never cut between two parts
        {"10086", repeated("a", 66) + "\U0001F33E" + repeated("b", 10), 2},
    };
    for (const Case& c : cases) {
        const auto pdus = encodeSubmit(c.number, c.text, 7);
        ASSERT_EQ(pdus.size(), c.parts) << c.text;
        std::string joined;
        for (std::size_t i = 0; i < pdus.size(); ++i) {
            // Each part decodes on its own with its announced length, and must carry the same
            // number, the total part count and its own 1-based position.
            const auto part = decodeSubmit(pdus[i].hex, pdus[i].length);
            ASSERT_TRUE(part) << pdus[i].hex;
            EXPECT_EQ(part->number, c.number);
            EXPECT_EQ(part->parts, static_cast<int>(c.parts));
            EXPECT_EQ(part->part, static_cast<int>(i + 1));
            joined += part->text;
        }
        // Joining the parts must rebuild the text exactly, so a cut inside the character outside
        // the basic plane shows up as a failure.
        EXPECT_EQ(joined, c.text);
    }
}

TEST(SmsPdu, RefusesBadNumbersAndForms) {
    for (const char* number : {"", "+", ";13912345678", "139 1234", "1391234567890123456789"})
        EXPECT_TRUE(encodeSubmit(number, "x", 1).empty()) << number;
    // A text that is not valid UTF-8 yields no parts at all.
    EXPECT_TRUE(encodeSubmit("139", "\xff", 1).empty());
    const auto pdu = encodeSubmit("139", "短信", 1).at(0);
    // Decoding is refused when the announced length does not match, when the hex is truncated, and
    // when it is not hex at all.
    EXPECT_FALSE(decodeSubmit(pdu.hex, pdu.length + 1)); // announced length differs
    EXPECT_FALSE(decodeSubmit(pdu.hex.substr(0, pdu.hex.size() - 2), pdu.length - 1));
    EXPECT_FALSE(decodeSubmit("zz", 0));
}

class SmsModemTest : public ::testing::Test {
protected:
    void TearDown() override {
        Sms_Disconnection();
        // Restores the default timeouts so the 300 ms limits do not carry into later tests.
        setModemTimeouts({});
        EXPECT_EQ(zv::testing::openDescriptorCount(), descriptors) << "the port stays open";
    }
    // Counted when the fixture is built, before any connection, so TearDown can detect a port left
    // open after disconnecting.
    int descriptors = zv::testing::openDescriptorCount();
};

TEST_F(SmsModemTest, LongChineseSummaryArrivesWhole) {
    SmsSimulator modem(8);
    std::string summary = "入库统计 日期：2024-05-10 品名：玉米 性质：议价 ";
    // The text is grown past 200 UTF-16 units so the message needs several parts. The trailing
    // newline must also arrive intact.
    while (zv::sms::utf8ToUtf16(summary)->size() < 200)
        summary += "车数：3 净重：45,900公斤 ";
    summary += "\n";
    ASSERT_EQ(Sms_Connection("", 8, 9600), 1);
    EXPECT_EQ(Sms_Send("13912345678", summary), 1);
    EXPECT_EQ(modem.outbox(), (std::vector<SentMessage>{{"13912345678", summary}}));
}

TEST_F(SmsModemTest, EachNumberGetsItsOwnResult) {
    // The simulator on port 3 answers ERROR for 13800000002 only, so each send's result must
    // reflect its own number.
    SmsSimulator modem(3, {"--fail", "13800000002"});
    ASSERT_EQ(Sms_Connection("", 3, 9600), 1);
    EXPECT_EQ(Sms_Send("13800000001", "甲"), 1);
    EXPECT_EQ(Sms_Send("13800000002", "乙"), 0);
    EXPECT_EQ(Sms_Send("13800000003", "丙"), 1);
    EXPECT_EQ(Sms_Send(";13800000003", "丁"), 0); // not a number: nothing reaches the modem
    EXPECT_EQ(modem.outbox(), (std::vector<SentMessage>{{"13800000001", "甲"}, {"13800000003", "丙"}}));
    // A new connection after the last starts clean.
    Sms_Disconnection();
    ASSERT_EQ(Sms_Connection("", 3, 9600), 1);
    EXPECT_EQ(Sms_Send("13800000001", "戊"), 1);
}

TEST_F(SmsModemTest, SilentModemFailsWithinTheTimeout) {
    SmsSimulator modem(8, {"--silent"});
    const std::chrono::milliseconds timeout(300);
    // All three timeouts are set to 300 ms so that the silent modem's failure comes quickly.
    setModemTimeouts({timeout, timeout, timeout});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Sms_Connection("", 8, 9600), 0);
    const auto connecting = std::chrono::steady_clock::now() - start;
    // The wait counts in whole milliseconds: it may end a fraction of one early.
    EXPECT_GE(connecting, timeout * 9 / 10) << "the wait for the answer ran to its time-out";
    EXPECT_LT(connecting, zv::scaledWait(std::chrono::seconds(15)))
        << "and ended, with room for a loaded machine";
    EXPECT_EQ(Sms_Send("13912345678", "测试"), 0);
    EXPECT_TRUE(modem.outbox().empty());
}

TEST_F(SmsModemTest, MissingPortOrRateRefused) {
    SmsSimulator modem(8);
    // 12345 is not a rate the library accepts, just as port 9 has no simulator behind it.
    EXPECT_EQ(Sms_Connection("", 9, 9600), 0);  // no such port
    EXPECT_EQ(Sms_Connection("", 8, 12345), 0); // not a rate
    EXPECT_EQ(Sms_Send("13912345678", "测试"), 0);
}

} // namespace
