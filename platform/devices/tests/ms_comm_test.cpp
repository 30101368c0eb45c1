/*
 * Tests the settings-text parser and TMSComm against a pseudo-terminal that is linked as port
 * COM1. Each fixture test configures the component in SetUp, opens the port, and pushes bytes
 * through the terminal's master side. It then waits on the Qt event loop until the buffer count or
 * the handler's effect shows the bytes have arrived. The tests cover the receive threshold, input
 * gaps, InputLen, discarding, a bounded buffer, handlers that are not re-entered, refused
 * settings, and descriptor release.
 */
#include "devices/ms_comm.h"
#include "serial/testing/pseudo_terminal.h"
#include "testing/wait_scale.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Each char is converted to uint8_t, so bytes above 0x7f such as "\xb0" keep their value on the
// line.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(CommSettings, AcceptedAndRefusedTexts) {
    const SerialSettings s = parseCommSettings("4800,E,7,2");
    EXPECT_EQ(s.baudRate, 4800);
    EXPECT_EQ(s.parity, Parity::Even);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, StopBits::Two);
    EXPECT_EQ(parseCommSettings("9600,n,8,1").parity, Parity::None);
    // "1.5" stop bits is taken with 5 data bits and reported as StopBits::Two, yet "9600,n,8,1.5"
    // is among the refused texts.
    EXPECT_EQ(parseCommSettings("1200,m,5,1.5").stopBits, StopBits::Two);
    for (const char* bad : {"", "9600,n,8", "9600,n,8,1,1", "xx,n,8,1", "9601,n,8,1", "9600,x,8,1",
                            "9600,n,9,1", "9600,n,8,3", "9600,n,8,1.5", "xx,xx,xx,xx"})
        EXPECT_THROW(parseCommSettings(bad), DeviceError) << bad;
}

class MSCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port number 1 now resolves to the pseudo-terminal's slave side, so setCommPort(1) opens
        // it.
        ports.link(1, line.slavePath());
        comm.setCommPort(1);
        comm.setSettings("9600,n,8,1");
        // With a threshold of 5, OnComm fires only once at least 5 bytes are buffered.
        comm.setRThreshold(5);
    }
    // Sends and lets the event loop deliver until `arrived` holds.
    template <typename Condition>
    void send(std::string_view text, Condition arrived) {
        line.send(bytes(text));
        EXPECT_TRUE(QTest::qWaitFor(arrived, zv::scaledWait(5000))) << "not delivered: " << text;
    }

    testing::PseudoTerminal line;
    testing::ComPortFolder ports;
    TMSComm comm;
};

TEST_F(MSCommTest, ReceiveEventAtTheThreshold) {
    std::vector<std::string> received;
    std::vector<short> events;
    QObject::connect(&comm, &TMSComm::OnComm, [&] {
        events.push_back(comm.CommEvent());
        received.push_back(comm.Input());
    });
    comm.setPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
    // Three bytes stay below the threshold, so no event may fire yet.
    send("abc", [&] { return comm.InBufferCount() == 3; });
    EXPECT_TRUE(received.empty());
    // The extra four bytes bring the count to 7, and Input in the handler returns all 7, not just
    // the 5 that crossed the threshold.
    send("de\xb0\x02", [&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(events.front(), TMSComm::comEvReceive);
    EXPECT_EQ(received.front(), "abcde\xb0\x02"); // everything, bytes as sent
    EXPECT_EQ(comm.InBufferCount(), 0);
    EXPECT_EQ(comm.CommEvent(), 0);
}

// Silences are timed as the bytes arrive, whenever the handler reads them.
TEST_F(MSCommTest, InputGapsMarkWhereTheLineWasSilent) {
    comm.setRThreshold(0);
    comm.setPortOpen(true);
    send("abc", [&] { return comm.InBufferCount() == 3; });
    QTest::qWait(40); // about 38 character times at 9600 baud
    send("de", [&] { return comm.InBufferCount() == 5; });
    EXPECT_EQ(comm.Input(), "abcde");
    const auto& gaps = comm.InputGaps();
    ASSERT_FALSE(gaps.empty());
    const LineGap& last = gaps.back();
    EXPECT_EQ(last.offset, 3u);
    EXPECT_GT(last.characters, 30);
    EXPECT_LT(last.characters, 1000);
    // A gap can only sit before the first byte (offset 0) or between "abc" and "de" (offset 3).
    EXPECT_TRUE(
        std::all_of(gaps.begin(), gaps.end(), [](LineGap g) { return g.offset == 0 || g.offset == 3; }));
    // Reading Input empties the buffer and its gap list together.
    EXPECT_EQ(comm.Input(), "");
    EXPECT_TRUE(comm.InputGaps().empty());
}

TEST_F(MSCommTest, InputLenDiscardAndNoEventsAtThresholdZero) {
    comm.setRThreshold(0);
    int events = 0;
    QObject::connect(&comm, &TMSComm::OnComm, [&] { ++events; });
    comm.setPortOpen(true);
    send("0123456789", [&] { return comm.InBufferCount() == 10; });
    // A threshold of 0 turns receive events off entirely.
    EXPECT_EQ(events, 0);
    // InputLen caps what Input returns, and the remaining 6 bytes stay buffered until
    // setInBufferCount(0) discards them.
    comm.setInputLen(4);
    EXPECT_EQ(comm.Input(), "0123");
    comm.setInBufferCount(0);
    EXPECT_EQ(comm.InBufferCount(), 0);
    EXPECT_EQ(comm.Input(), "");
}

TEST_F(MSCommTest, BufferKeepsTheNewestBytes) {
    comm.setRThreshold(0);
    comm.setInBufferSize(8);
    comm.setPortOpen(true);
    // Twelve bytes go into an 8-byte buffer, so the 4 oldest are dropped. The extra wait lets any
    // late byte arrive before the check.
    send("0123456789AB", [&] { return comm.InBufferCount() == 8; });
    QTest::qWait(20);
    EXPECT_EQ(comm.Input(), "456789AB");
}

TEST_F(MSCommTest, NoNestedEventsWhileAHandlerRuns) {
    int depth = 0, deepest = 0, events = 0;
    std::string all;
    QObject::connect(&comm, &TMSComm::OnComm, [&] {
        ++events;
        deepest = std::max(deepest, ++depth);
        // The first handler runs a nested loop while five more bytes arrive. deepest must stay 1,
        // so the second event waits for the first handler to return, and the bytes still join in
        // order.
        if (events == 1) { // like a message box: a nested event loop while more bytes arrive
            line.send(bytes("fghij"));
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        all += comm.Input();
        --depth;
    });
    comm.setPortOpen(true);
    send("abcde", [&] { return all.size() == 10; });
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(all, "abcdefghij");
}

TEST_F(MSCommTest, FailuresThrow) {
    ports.unlink(1);
    // With COM1 unlinked, the open fails and the port stays closed.
    EXPECT_THROW(comm.setPortOpen(true), DeviceError);
    EXPECT_FALSE(comm.PortOpen());
    ports.link(1, line.slavePath());
    EXPECT_THROW(comm.setSettings("9600,n,8,7"), DeviceError);
    // A refused settings text leaves the previous settings in place.
    EXPECT_EQ(comm.Settings(), "9600,n,8,1");
    EXPECT_THROW(comm.setCommPort(0), DeviceError);
    comm.setPortOpen(true);
    // Changing the port number while open is refused, and the number stays 1.
    EXPECT_THROW(comm.setCommPort(2), DeviceError);
    EXPECT_EQ(comm.CommPort(), 1);
}

TEST_F(MSCommTest, ClosingAndFreeingReleaseThePort) {
    int opens = 0;
    QObject::connect(&comm, &TMSComm::opened, [&] { ++opens; });
    const int before = testing::openDescriptorCount();
    {
        TMSComm other;
        other.setCommPort(1);
        other.setPortOpen(true);
        EXPECT_EQ(testing::openDescriptorCount(), before + 2); // the line and its reader's wake-up
    }
    // Destroying an open TMSComm closes both of its descriptors.
    EXPECT_EQ(testing::openDescriptorCount(), before);
    comm.setPortOpen(true);
    comm.setPortOpen(false);
    EXPECT_EQ(testing::openDescriptorCount(), before);
    comm.setPortOpen(true); // opens again
    EXPECT_TRUE(comm.PortOpen());
    // The opened signal fires once for each successful open, including a reopen after closing.
    EXPECT_EQ(opens, 2);
}

} // namespace
} // namespace zv
