// The exported interface of libgyrolo.so: the slot table, argument checks, result values, and what reaches
// the serial port.
#include "frame_cases.h"
#include "gyrolo.h"
#include "serial/testing/pseudo_terminal.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace gyrolo::testing;

// Lists the defined dynamic symbols of the built library with nm -D --defined-only and keeps the
// third column of each line, the name. The set must equal the seven exports exactly, so one extra
// or one missing symbol fails the test.
TEST(GyroloExports, ExactlyTheSevenFunctions) {
    // GYROLO_LIBRARY has to expand to the library's path as a C string, since it is appended to a
    // std::string.
    const std::string command = std::string("nm -D --defined-only ") + GYROLO_LIBRARY + " | awk '{print $3}'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string name(line);
        // Trims trailing CR and LF. On a line holding only newline characters, find_last_not_of
        // returns npos, and npos + 1 wraps to 0, so the whole line is erased and the empty check
        // below drops it.
        name.erase(name.find_last_not_of("\r\n") + 1);
        if (!name.empty())
            names.insert(name);
    }
    // pclose returns the command's exit status, which must be zero before the collected names are
    // trusted.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"InitPtzResourceEx", "ReleasePtzResourceEx", "GetProtocolCount",
                                            "GetProtocolName", "SetupPtz", "SendPtzCmd", "PresetOperation"}));
}

// Before a successful InitPtzResourceEx every export reports failure: count 0, a null name, -1
// from SetupPtz and 0 from both commands. A slot count of 256 is refused (result 0), so the
// library stays uninitialised, and ReleasePtzResourceEx is tolerated in that state.
TEST(GyroloExports, NothingWorksBeforeInitialisation) {
    EXPECT_EQ(GetProtocolCount(), 0);
    EXPECT_EQ(GetProtocolName(0), nullptr);
    EXPECT_EQ(InitPtzResourceEx(0, 256), 0);
    EXPECT_EQ(GetProtocolCount(), 0);
    EXPECT_EQ(SetupPtz(0, 1, 0, 9600, 1), -1);
    EXPECT_EQ(SendPtzCmd(0, UP), 0);
    EXPECT_EQ(PresetOperation(0, SET, 1), 0);
    ReleasePtzResourceEx();
    EXPECT_EQ(GetProtocolCount(), 0);
}

TEST(GyroloExports, ProtocolTable) {
    const char* names[] = {
        "Pelco_D",         "Pelco_D_1",
        "Pelco_D_2",       "Pelco_D_3",
        "Pelco_D_4",       "Pelco_P",
        "Pelco_P_1",       "Pelco_P_2",
        "Pelco_P_3",       "Pelco_P_4",
        "Pelco_P_5",       "SYYT",
        "Xenon",           "Pico2000",
        "Picaso",          "Kodicom_RX",
        "Kodicom_KRE",     "KRE_301RX",
        "Kalatal",         "Vicon",
        "ScanDome_II",     "ABK2001",
        "ACES-HN",         "Panasonic_new",
        "Dragon",          "HY",
        "Kallaite Dome",   "SE300-SHARPEYES",
        "SE600-HY",        "SE600S1-HY",
        "SE600-PelcoD",    "SE600S1-PelcoD",
        "SE600-SHARPEYES", "SE600S1-SHARPEYES",
        "SPR9060",         "Tcstd-Y10D",
        "Tcstd-Y10P",      "Wisdom",
        "Wisdom_1",        "W110-PTZ",
        "KONY-M800CI",     "KONY-TM-CIA",
        "NanWang",         "YaAn",
        "DemoSpeed",       "Samsung",
        "Yinxin",          "Konlan_D",
        "Konlan_P",        "CCR-20G",
        "LiLing",          "HuaNan",
    };
    // Even a negative slot count is accepted here, and the protocol list is the same whatever the
    // count.
    ASSERT_EQ(InitPtzResourceEx(0, -5), 1);
    ASSERT_EQ(GetProtocolCount(), 52);
    // A protocol index is a position in this list, and the frame tests use the same numbers, with
    // 51 the last.
    for (int i = 0; i < 52; ++i)
        EXPECT_STREQ(GetProtocolName(i), names[i]) << i;
    EXPECT_EQ(GetProtocolName(52), nullptr);
    EXPECT_EQ(GetProtocolName(-1), nullptr);
    // Two calls give the same pointer value, so the name is not rebuilt on each call.
    EXPECT_EQ(GetProtocolName(51), GetProtocolName(51)); // stable pointers
    ReleasePtzResourceEx();
    EXPECT_EQ(GetProtocolName(0), nullptr);
}

// Each test gets its own pseudo-terminal with COM4 linked to its slave side, and a library
// initialised with 255. The destructor releases the library.
class GyroloOnPty : public ::testing::Test {
protected:
    GyroloOnPty() {
        ports.link(4, pty.slavePath());
        EXPECT_EQ(InitPtzResourceEx(0, 255), 1);
    }
    ~GyroloOnPty() override { ReleasePtzResourceEx(); }

    zv::testing::PseudoTerminal pty;
    zv::testing::ComPortFolder ports;
};

// SetupPtz returns the slot number on success and -1 otherwise. With the fixture's 255, slot 255
// is accepted while 256 and -1 are refused, and the commands on bad slots return 0.
TEST_F(GyroloOnPty, SlotNumbersAndProtocolIndexes) {
    EXPECT_EQ(SetupPtz(255, 4, 0, 9600, 1), 255);
    EXPECT_EQ(SetupPtz(256, 4, 0, 9600, 1), -1);
    EXPECT_EQ(SetupPtz(-1, 4, 0, 9600, 1), -1);
    EXPECT_EQ(SendPtzCmd(256, UP), 0);
    EXPECT_EQ(PresetOperation(-1, SET, 1), 0);

    // A refused protocol index leaves the slot empty.
    ASSERT_EQ(SetupPtz(7, 4, 0, 9600, 1), 7);
    // Index 52 is one past the table. The failed call does not leave slot 7 with its earlier
    // protocol: the next command finds the slot empty and returns 0.
    EXPECT_EQ(SetupPtz(7, 4, 52, 9600, 1), -1);
    EXPECT_EQ(SendPtzCmd(7, UP), 0);
    // Passed as unsigned, -1 becomes the largest value and is refused the same way.
    EXPECT_EQ(SetupPtz(7, 4, static_cast<unsigned>(-1), 9600, 1), -1);
    EXPECT_EQ(PresetOperation(7, SET, 1), 0);
    // Nothing reached the line in the whole test, since each command hit a bad or empty slot.
    EXPECT_TRUE(pty.drain().empty());
}

// Only the address's low byte counts. When it is FF (0xFF, 0x1FF and -1 alike), the frame carries
// 00 in its second byte, the same as the default, while 0x101 keeps its low byte 01. The last byte
// moves with it, from 1F to 20.
TEST_F(GyroloOnPty, AddressLowByteFFKeepsTheDefault) {
    struct Case {
        int address;
        const char* frame;
    };
    for (const Case& c : {Case{0xFF, "FF 00 00 08 00 17 1F"}, Case{0x1FF, "FF 00 00 08 00 17 1F"},
                          Case{0x101, "FF 01 00 08 00 17 20"}, Case{-1, "FF 00 00 08 00 17 1F"}}) {
        ASSERT_EQ(SetupPtz(0, 4, 0, 9600, c.address), 0);
        SendPtzCmd(0, UP);
        EXPECT_EQ(pty.drain(), hexBytes(c.frame)) << std::hex << c.address;
    }
}

// SendPtzCmd returns 1 only for the fixed command codes and 0 for every other code, out-of-range
// ints included. Other codes can still send frames, as the Pelco-D 'M' steps of the frame tests
// show.
TEST_F(GyroloOnPty, ResultSaysWhichPathTheCodeTook) {
    ASSERT_EQ(SetupPtz(0, 4, 0, 9600, 1), 0);
    // These are the frame_cases.h codes UP to SCAN, IRIS_OPEN to ZOOM_TELE, STOP and EXTRA_I to
    // EXTRA_K. The codes between them, 0x3C, 0x43 to 0x45, 0x47 and 0x48, return 0.
    const std::set<int> fixed{0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3D,
                              0x3E, 0x3F, 0x40, 0x41, 0x42, 0x46, 0x49, 0x4A, 0x4B};
    for (int code = 0x20; code < 0x80; ++code)
        EXPECT_EQ(SendPtzCmd(0, code), fixed.count(code) ? 1 : 0) << std::hex << code;
    for (const int code : {0x133, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(SendPtzCmd(0, code), 0) << code;
    // Throws away what the sweep sent, so the preset checks start from an empty line.
    pty.drain();

    // 0x53 is neither SET nor GOTO: the result is 0 and nothing is written.
    EXPECT_EQ(PresetOperation(0, 0x53, 1), 0);
    EXPECT_TRUE(pty.drain().empty());
    EXPECT_EQ(PresetOperation(0, GOTO, 2), 1);
    EXPECT_EQ(pty.drain(), hexBytes("FF 01 00 07 00 02 0A"));

    // A port that does not exist changes nothing in the results and leaves nothing open.
    const int descriptors = zv::testing::openDescriptorCount();
    // No port folder entry exists for port 9, yet setup succeeds and both commands still report 1.
    // The unchanged descriptor count shows that the failed opens leak nothing.
    ASSERT_EQ(SetupPtz(1, 9, 0, 9600, 1), 1);
    EXPECT_EQ(SendPtzCmd(1, STOP), 1);
    EXPECT_EQ(PresetOperation(1, SET, 3), 1);
    EXPECT_EQ(zv::testing::openDescriptorCount(), descriptors);
}

// Uses protocol 13 at 4800 baud. An unchanged descriptor count after fifty frames means each
// frame's open is closed again.
TEST_F(GyroloOnPty, OpensThePortForEveryFrameAtTheRateOfTheSlot) {
    ASSERT_EQ(SetupPtz(0, 4, 13, 4800, 1), 0);
    const int descriptors = zv::testing::openDescriptorCount();
    for (int i = 0; i < 50; ++i)
        SendPtzCmd(0, UP);
    EXPECT_EQ(zv::testing::openDescriptorCount(), descriptors);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 50; ++i) {
        const auto frame = hexBytes("80 11 10 00 0A 00"); // 0A stays 0A: the line is raw
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(pty.drain(), expected);
    // The line settings read after the frames show the slot's rate, so each open applies it.
    const termios line = pty.lineSettings();
    EXPECT_EQ(cfgetospeed(&line), B4800);

    // The next frame goes wherever COM4 leads now.
    zv::testing::PseudoTerminal other;
    // Relinking COM4 after SetupPtz redirects the next frame, so the port is looked up at each
    // send and not at setup.
    ports.link(4, other.slavePath());
    SendPtzCmd(0, STOP);
    EXPECT_EQ(other.drain(), hexBytes("80 11 00 00 0A 00"));
    EXPECT_TRUE(pty.drain().empty());
}

// SetupPtz accepts a rate of 0, a negative rate or 12345 and returns the slot. The command still
// returns 1, but no byte reaches the line. A standard rate, 2400, sends normally.
TEST_F(GyroloOnPty, RefusesRatesThatAreNotStandard) {
    for (int rate : {0, -9600, 12345}) {
        ASSERT_EQ(SetupPtz(0, 4, 0, rate, 1), 0);
        EXPECT_EQ(SendPtzCmd(0, UP), 1);
        EXPECT_TRUE(pty.drain().empty()) << rate;
    }
    ASSERT_EQ(SetupPtz(0, 4, 0, 2400, 1), 0);
    SendPtzCmd(0, UP);
    EXPECT_EQ(pty.drain(), hexBytes("FF 01 00 08 00 17 20"));
}

// Release drops every slot, and SetupPtz then fails because the library is uninitialised. A new
// Init with the same count starts with slot 3 empty. A second Init while already initialised also
// returns 1 and empties slot 3 again.
TEST_F(GyroloOnPty, ReinitialisationEmptiesEverySlot) {
    ASSERT_EQ(SetupPtz(3, 4, 0, 9600, 1), 3);
    ReleasePtzResourceEx();
    EXPECT_EQ(SendPtzCmd(3, UP), 0);
    EXPECT_EQ(SetupPtz(3, 4, 0, 9600, 1), -1);
    ASSERT_EQ(InitPtzResourceEx(0, 1), 1);
    EXPECT_EQ(SendPtzCmd(3, UP), 0);
    ASSERT_EQ(SetupPtz(3, 4, 0, 9600, 1), 3);
    EXPECT_EQ(InitPtzResourceEx(0, 1), 1);
    EXPECT_EQ(SendPtzCmd(3, UP), 0);
    // None of the UP calls above found a protocol in slot 3, so the line stayed silent.
    EXPECT_TRUE(pty.drain().empty());
}

} // namespace
