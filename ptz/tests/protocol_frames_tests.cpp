// Frames of every protocol index, driven through the exports of libgyrolo.so against a pseudo-terminal.
#include "frame_cases.h"
#include "gyrolo.h"
#include "serial/testing/pseudo_terminal.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace gyrolo::testing;

// Every case uses slot 0 on COM3.
constexpr int kPort = 3;

class ProtocolFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    // The pseudo-terminal and its COM3 link are built once, before the first case, and shared by
    // all cases of the suite.
    static void SetUpTestSuite() {
        pty = new zv::testing::PseudoTerminal;
        ports = new zv::testing::ComPortFolder;
        ports->link(kPort, pty->slavePath());
    }
    static void TearDownTestSuite() {
        delete ports;
        delete pty;
    }

    // Both pointers stay null until SetUpTestSuite runs.
    static inline zv::testing::PseudoTerminal* pty = nullptr;
    static inline zv::testing::ComPortFolder* ports = nullptr;
};

// The resending protocols may repeat the previous frame before a step and the new frame after it.
bool isResending(unsigned protocol) {
    // For these indexes, drained bytes pass through withoutRepeats. Every other index is compared
    // exactly.
    return protocol == 20 || protocol == 34 || protocol == 43 || protocol == 46 || protocol == 50;
}

// Strips leading copies of the previous frame and extra trailing copies of the new frame, leaving
// what the step itself must have sent.
std::vector<std::uint8_t> withoutRepeats(std::vector<std::uint8_t> bytes,
                                         const std::vector<std::uint8_t>& before,
                                         const std::vector<std::uint8_t>& after) {
    // Removes leading copies of before, but stops when the remainder is exactly one copy and after
    // equals before. For example, three copies of "01 C0 00", with the same frame expected, shrink
    // to one. When after is empty, all leading copies go, so a step that sends nothing passes if
    // only repeats arrived.
    while (!before.empty() && bytes.size() >= before.size() &&
           std::equal(before.begin(), before.end(), bytes.begin()) &&
           !(bytes.size() >= after.size() && after == before && bytes.size() == after.size()))
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(before.size()));
    // While at least two copies of after still fit and the tail matches it, drops the tail copy.
    // Six copies of a 3-byte frame end as one.
    while (!after.empty() && bytes.size() >= 2 * after.size() &&
           std::equal(after.begin(), after.end(), bytes.end() - static_cast<long>(after.size())))
        bytes.resize(bytes.size() - after.size());
    return bytes;
}

// Preset steps must return 1. The result of SendPtzCmd is not checked, since codes outside the
// fixed set return 0 even when they send.
TEST_P(ProtocolFrames, SendsTheFramesOfTheCommandTable) {
    const FrameCase& c = GetParam();
    // Each case initialises and releases its own library, so no toggled or stepped value carries
    // over from one case to the next.
    ASSERT_EQ(InitPtzResourceEx(0, 1), 1);
    ASSERT_EQ(SetupPtz(0, kPort, c.protocol, 9600, c.address), 0);
    // Discards anything sent during setup, so the first step sees only its own bytes.
    pty->drain();
    std::vector<std::uint8_t> last;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        if (step.code == SET || step.code == GOTO)
            EXPECT_EQ(PresetOperation(0, step.code, step.preset), 1);
        else
            SendPtzCmd(0, step.code);
        const auto expected = hexBytes(step.expected);
        // drain returns everything received since the last drain, which for resending protocols
        // includes the repeats.
        auto received = pty->drain();
        if (isResending(c.protocol))
            received = withoutRepeats(received, last, expected);
        EXPECT_EQ(received, expected)
            << c.name << ", step " << i << " (code " << std::hex << step.code << ")";
        // A step that sends nothing keeps the earlier frame as the one that may repeat. For
        // example, Yinxin's '[' steps keep "01 C0 08".
        if (!expected.empty())
            last = expected;
    }
    // Release comes before the final drain, so any late or resent frame is discarded before the
    // next case runs.
    ReleasePtzResourceEx();
    pty->drain();
}

// Google Test names may hold only letters, digits and underscores, which is why case names use '_'
// where the protocol list has '-' or a space.
std::string caseName(const ::testing::TestParamInfo<FrameCase>& info) {
    return info.param.name;
}

// Pelco-D layout.
const std::vector<FrameCase> kPelcoDCases{
    {"Pelco_D",
     0,
     1,
     {{UP, "FF 01 00 08 00 17 20"},
      {STOP, "FF 01 00 00 00 00 01"},
      {SCAN, "FF 01 90 00 00 00 91"},
      {'M', "FF 01 00 09 00 01 0B"},
      {'M', "FF 01 00 0B 00 01 0D"},
      {0x3C, ""},
      {'C', ""},
      {ZOOM_WIDE, "FF 01 00 40 00 00 41"},
      {'Z', ""},
      Set(5, "FF 01 00 03 00 05 09"),
      Goto(256, ""),
      Goto(-1, ""),
      {'[', ""},
      {LEFT, "FF 01 00 04 1F 00 24"},
      {'i', ""},
      {'[', ""},
      {LEFT, "FF 01 00 04 3F 00 44"},
      {'i', ""},
      {'\\', ""},
      {LEFT, "FF 01 00 04 40 00 45"},
      {'e', ""},
      {'\\', ""},
      {LEFT, "FF 01 00 04 08 00 0D"},
      {'o', ""},
      {UP, "FF 01 00 08 00 08 11"},
      {EXTRA_I, ""}}},
    {"Pelco_D_1",
     1,
     1,
     {{SCAN, "FF 01 00 03 00 02 06"}, {UP, "FF 01 00 08 00 17 20"}, {STOP, "FF 01 00 00 00 00 01"}}},
    {"Pelco_D_2",
     2,
     1,
     {{UP, "FF 01 88 08 00 17 A8"},
      {STOP, "FF 01 08 00 00 00 09"},
      {SCAN, "FF 01 10 00 00 00 11"},
      {IRIS_OPEN, "FF 01 8A 00 00 00 8B"},
      Set(5, "FF 01 00 03 00 05 09")}},
    {"Pelco_D_3",
     3,
     1,
     {{SCAN, "FF 01 1B 00 00 00 1C"},
      {STOP, "FF 01 1D 00 00 00 1E"},
      {STOP, "FF 01 00 00 00 00 01"},
      {SCAN, "FF 01 1B 00 00 00 1C"},
      {UP, "FF 01 00 08 00 17 20"},
      {STOP, "FF 01 1D 00 00 00 1E"}}},
    {"Pelco_D_4",
     4,
     1,
     {{STOP, "FF 01 00 00 00 00 01"},
      {SCAN, "FF 01 00 07 00 63 6B"},
      {STOP, "FF 01 00 07 00 60 68"},
      {UP, "FF 01 00 08 00 17 20"},
      {STOP, "FF 01 00 07 00 60 68"}}},
    {"Konlan_D",
     47,
     1,
     {{UP, "FF 01 00 08 00 20 29"},
      {LEFT, "FF 01 00 04 20 00 25"},
      {'^', "FF 01 00 07 00 4C 54"},
      {'^', "FF 01 00 07 00 60 68"},
      {'^', "FF 01 00 07 00 4C 54"},
      {'_', "FF 01 00 07 00 63 6B"},
      {'_', "FF 01 00 07 00 3B 43"},
      {EXTRA_K, "FF 01 00 03 00 40 44"},
      {'[', "FF 01 00 03 00 3E 42"},
      {'M', "FF 01 00 09 00 01 0B"},
      {'i', ""},
      {LEFT, "FF 01 00 04 7F 00 84"},
      {'C', ""},
      {STOP, "FF 01 00 00 00 00 01"}}},
    {"Tcstd_Y10D",
     35,
     1,
     {{UP, "FF 01 00 08 2F 2F 67"},
      {'N', "FF 01 00 0B 2F 08 43"},
      {SCAN, "FF 01 00 09 00 40 4A"},
      {STOP, "FF 01 00 0B 00 40 4C"},
      {STOP, "FF 01 00 0B 00 40 4C"},
      {UP, "FF 01 00 08 2F 2F 67"},
      {STOP, "FF 01 00 00 00 00 01"},
      {'M', "FF 01 00 0B 00 04 10"},
      {'M', "FF 01 00 09 00 04 0E"},
      Set(1, "")}},
    {"Picaso",
     14,
     1,
     {{UP, "FF 01 00 02 30 30 63"},
      {FOCUS_NEAR, "FF 01 00 80 30 30 E1"},
      {STOP, "FF 01 00 00 00 00 01"},
      Set(1, ""),
      {'M', ""}}},
};
// In the index 0 case, 'M' alternates between two frames, while 0x3C, 'C', 'Z' and Goto with 256
// or -1 send nothing. Index 3 sends two different frames for consecutive STOPs after SCAN.
INSTANTIATE_TEST_SUITE_P(PelcoDLayout, ProtocolFrames, ::testing::ValuesIn(kPelcoDCases), caseName);

// Pelco-P layout.
std::vector<Step> repeated(int code, int times) {
    // Builds times copies of a step that must send nothing.
    return std::vector<Step>(static_cast<std::size_t>(times), Step{code, ""});
}

// Protocol 5, address 1: each '[' sends nothing, and the existing note marks the 27th as taking
// the value from F0 to FF, which the following LEFT shows in its fifth byte. After 'e' and four
// '\\' presses, LEFT shows 04 there.
FrameCase pelcoPSpeedKeys() {
    FrameCase c{"Pelco_P_speed_keys", 5, 1, repeated('[', 26)};
    c.steps.push_back({'[', ""}); // F0 -> FF
    c.steps.push_back({LEFT, "A0 00 00 04 FF 00 AF FB"});
    c.steps.push_back({'e', ""});
    for (const Step& s : repeated('\\', 4))
        c.steps.push_back(s);
    c.steps.push_back({LEFT, "A0 00 00 04 04 00 AF 00"});
    return c;
}

// The same UP frame ends in 39, 37, 36, 36, 39 and 39 for indexes 5 to 10, so each index is
// checked on its own.
const std::vector<FrameCase> kPelcoPCases{
    {"Pelco_P", 5, 2, {{UP, "A0 01 00 08 00 30 AF 39"}, {UP, "A0 01 00 08 00 30 AF 39"}, {'C', ""}}},
    {"Pelco_P_1", 6, 2, {{UP, "A0 01 00 08 00 30 AF 37"}}},
    {"Pelco_P_2", 7, 2, {{UP, "A0 01 00 08 00 30 AF 36"}}},
    {"Pelco_P_3",
     8,
     2,
     {{UP, "A0 01 00 08 00 30 AF 36"},
      {SCAN, "A0 01 00 1B 00 00 AF 15"},
      {STOP, "A0 01 00 1D 00 00 AF 13"},
      {STOP, "A0 01 00 00 00 00 AF 0E"}}},
    {"Pelco_P_4", 9, 2, {{UP, "A0 01 00 08 00 30 AF 39"}, {SCAN, "A0 01 20 00 00 00 AF 21"}}},
    {"Pelco_P_5", 10, 2, {{UP, "A0 01 00 08 00 30 AF 39"}}},
    {"Pelco_P_address_1",
     5,
     1,
     {{UP, "A0 00 00 08 00 30 AF 38"}, {SCAN, "A0 00 00 09 00 20 AF 29"}, {STOP, "A0 00 00 00 00 00 AF 00"}}},
    {"Pelco_P_address_0", 5, 0, {{UP, "A0 00 00 08 00 30 AF 38"}}},
    pelcoPSpeedKeys(),
    {"Konlan_P",
     48,
     2,
     {{UP, "A0 01 00 08 00 20 AF 29"},
      {'^', "A0 01 00 07 00 4C AF 4A"},
      {'^', "A0 01 00 07 00 4C AF 4A"},
      {'_', "A0 01 00 07 00 63 AF 65"},
      {'_', "A0 01 00 07 00 63 AF 65"},
      {'C', ""}}},
    {"Tcstd_Y10P",
     36,
     1,
     {{SCAN, "A0 01 00 09 00 40 AF 47"},
      {STOP, "A0 01 00 0B 00 40 AF 45"},
      {STOP, "A0 01 00 0B 00 40 AF 45"},
      {IRIS_OPEN, "A0 01 04 00 2F 2F AF 0A"},
      {STOP, "A0 01 00 00 00 00 AF 0E"}}},
};
// Address 2 gives 01 in the second byte, and addresses 1 and 0 both give 00: the configured
// address less one, with 0 staying 0.
INSTANTIATE_TEST_SUITE_P(PelcoPLayout, ProtocolFrames, ::testing::ValuesIn(kPelcoPCases), caseName);

// One command byte (HuaNan's wake-up and parity are checked on the recording backend).
const std::vector<FrameCase> kOneByteCases{
    {"ABK2001",
     21,
     1,
     {{UP, "AB 01 21 00 00 CD"},
      {UP_LEFT, ""},
      {SCAN, "AB 01 29 00 00 D5"},
      {STOP, "AB 01 A9 00 00 55"},
      {STOP, "AB 01 A9 00 00 55"},
      Set(5, "AB 01 35 00 05 E6"),
      {STOP, "AB 01 A9 00 00 55"},
      {UP, "AB 01 21 00 00 CD"},
      {STOP, "AB 01 90 00 00 3C"},
      {'M', "AB 01 02 00 00 AE"},
      {'M', "AB 01 82 00 00 2E"}}},
    {"Dragon",
     24,
     1,
     {{UP, "02 01 01 04 00 08"},
      Set(3, "02 01 05 03 0B"),
      Goto(3, "02 01 02 03 08"),
      {STOP, "02 01 01 00 00 04"},
      {SCAN, ""},
      {'P', "02 01 06 00 00 09"}}},
    {"Kallaite_Dome",
     26,
     1,
     {{STOP, "A0 01 FF 00 00 A0"},
      {ZOOM_TELE, "A0 01 07 00 00 A8"},
      {STOP, "A0 01 0D 00 00 AE"},
      {UP, "A0 01 04 00 00 A5"},
      {STOP, "A0 01 FF 00 00 A0"},
      {SCAN, "A0 01 1D 05 00 C3"}}},
    {"NanWang",
     42,
     1,
     {{UP_LEFT, "A0 01 01 80 80 A2"},
      {STOP, "A0 01 FF 00 00 A0"},
      {FOCUS_NEAR, "A0 01 0C 00 00 AD"},
      {STOP, "A0 01 0D 00 00 AE"},
      {'[', "A0 01 1F 00 00 C0"},
      {'M', ""},
      {SCAN, ""},
      {EXTRA_I, "A0 01 1B 00 00 BC"}}},
    {"HY",
     25,
     1,
     {{UP, "A5 01 02 00 A8"},
      {STOP, "A5 01 22 00 C8"},
      {STOP, ""},
      {'M', "A5 01 0E 00 B4"},
      {ZOOM_WIDE, "A5 01 06 00 AC"},
      {STOP, "A5 01 26 00 CC"}}},
    {"ACES_HN",
     22,
     1,
     {{STOP, ""}, {SCAN, "88 01 15 80"}, {STOP, "88 01 85 80"}, {UP, "88 01 0B 80"}, {STOP, "88 01 29 80"}}},
    {"HuaNan",
     51,
     1,
     {{STOP, "88 01 00 80"}, {'M', "88 01 0D 80"}, {'M', "88 01 2A 80"}, {'P', ""}, {STOP, "88 01 2A 80"}}},
};
// Index 21's Stop frame depends on what came before: A9 after SCAN or SET, 90 after UP. Index 22's
// first Stop, sent before any command, writes nothing, and index 25's second consecutive Stop
// writes nothing.
INSTANTIATE_TEST_SUITE_P(OneCommandByte, ProtocolFrames, ::testing::ValuesIn(kOneByteCases), caseName);

// ASCII address and SE600 envelope.
const std::vector<FrameCase> kAsciiSe600Cases{
    {"Kalatal",
     18,
     1,
     {{STOP, "00 00 00 30 30 31 7E"},
      {UP, "31 35 55 30 30 31 7E"},
      {STOP, "31 35 75 30 30 31 7E"},
      {STOP, "31 35 75 30 30 31 7E"},
      {SCAN, ""}}},
    {"Kalatal_address_200", 18, 200, {{FOCUS_FAR, "30 30 46 32 30 30 7E"}}},
    {"SE300_SHARPEYES",
     27,
     12,
     {{STOP, ""},
      {UP, "30 30 55 30 31 32 7E"},
      {STOP, "30 30 11 30 31 32 7E"},
      {STOP, "30 30 11 30 31 32 7E"},
      {ZOOM_WIDE, "30 30 4F 30 31 32 7E"},
      {STOP, "30 30 16 30 31 32 7E"},
      {'M', "30 30 0D 30 31 32 7E"}}},
    {"SE600_HY",
     28,
     1,
     {{UP, "5A 08 3A 8B A5 01 02 00 A8 77"},
      {STOP, "5A 08 3A 8B A5 01 22 00 C8 B7"},
      {STOP, "5A 08 3A 8B A5 01 42 00 E8 F7"},
      {UP, "5A 08 3A 8B A5 01 02 00 A8 77"},
      {'M', "5A 08 3A 8B A5 01 0E 00 B4 8F"},
      {STOP, "5A 08 3A 8B A5 01 22 00 C8 B7"}}},
    {"SE600S1_HY", 29, 1, {{UP, "5A 08 3A B9 A5 01 02 00 A8 A5"}}},
    {"SE600_PelcoD",
     30,
     1,
     {{UP, "5A 0A 3A 8B FF 01 00 08 30 30 00 91"},
      {SCAN, "5A 0A 3A 8B FF 01 00 03 00 01 00 2D"},
      {STOP, "5A 0A 3A 8B FF 01 00 03 00 02 00 2E"},
      {STOP, "5A 0A 3A 8B FF 01 00 03 00 02 00 2E"}}},
    {"SE600S1_PelcoD", 31, 1, {{UP, "5A 0A 3A B2 FF 01 00 08 30 30 00 B8"}}},
    {"SE600_SHARPEYES", 32, 1, {{UP, "5A 0A 3A 8B 30 30 55 30 30 31 7E ED"}, {'Z', ""}}},
    {"SE600S1_SHARPEYES", 33, 1, {{UP, "5A 0A 3A B2 30 30 55 30 30 31 7E 14"}}},
};
// Index 18 writes the address as three ASCII digits: 1 gives 30 30 31 and 200 gives 32 30 30.
INSTANTIATE_TEST_SUITE_P(AsciiAddressAndSe600, ProtocolFrames, ::testing::ValuesIn(kAsciiSe600Cases),
                         caseName);

// Offset address, complement and Kodicom.
const std::vector<FrameCase> kOffsetKodicomCases{
    {"Pico2000", 13, 1, {{UP, "80 11 10 00 0A 00"}, {STOP, "80 11 00 00 0A 00"}, {'M', ""}}},
    {"Pico2000_address_F5", 13, 0xF5, {{UP, "80 05 10 00 0A 00"}}},
    {"Vicon",
     19,
     1,
     {{UP, "80 11 10 00 0A 00"},
      {IRIS_OPEN, "80 11 00 04 0A 00"},
      {'M', "80 11 00 00 0A 00"},
      {'M', "80 11 00 30 0A 00"},
      {'C', ""}}},
    {"Xenon",
     12,
     1,
     {{UP, "03 41 BE 21 DE 81 7E 00 FF 02"},
      {STOP, "03 41 BE 21 DE 80 7F 00 FF 02"},
      {STOP, ""},
      {'N', "03 41 BE 30 CF 85 7A 00 FF 02"},
      {'N', "03 41 BE 30 CF 86 79 00 FF 02"},
      {ZOOM_TELE, "03 41 BE 22 DD C1 3E 00 FF 02"},
      {STOP, "03 41 BE 22 DD 00 FF 00 FF 02"},
      {'C', ""}}},
    {"Kodicom_RX",
     15,
     1,
     {{UP, "F5 20 00 01 01 00 0A 01 21"},
      {STOP, "F5 20 00 01 00 00 0A 01 20"},
      {SCAN, "F5 20 00 01 09 00 08 01 27"},
      {STOP, "F5 20 00 01 09 00 02 01 21"},
      {'M', ""}}},
    {"Kodicom_KRE",
     16,
     1,
     {{UP, "F5 20 00 01 01 00 C8 01 DF"},
      {ZOOM_WIDE, "F5 20 00 01 05 00 C8 01 E3"},
      {STOP, "F5 20 00 01 06 00 00 01 1C"},
      {'M', "F5 20 00 01 09 00 00 01 1F"},
      {'M', "F5 20 00 01 09 00 01 01 20"},
      {'C', ""}}},
    {"Kodicom_KRE_high_sum", 16, 0xF0, {{UP, "F5 20 00 F0 01 00 C8 02 CE"}}},
    {"KRE_301RX", 17, 0xF0, {{UP, "F5 20 00 F0 01 00 C8 01 CE"}}},
    {"DemoSpeed",
     44,
     1,
     {{UP, "A0 01 01 00 08 2A 2A 00 FF AF A2"},
      {STOP, "A0 01 01 00 00 00 00 00 FF AF FE"},
      {SCAN, "A0 01 01 80 01 10 01 FF FF AF 6D"},
      {STOP, "A0 01 01 80 01 10 00 FF FF AF 6E"},
      Set(5, "A0 01 01 00 03 05 FF FF FF AF F8")}},
    {"Samsung",
     45,
     1,
     {{STOP, "A0 00 01 03 13 00 00 00 E8"},
      {UP, "A0 00 01 01 00 04 00 00 F9"},
      {STOP, "A0 00 01 01 00 00 00 00 FD"}}},
};
// Index 13 adds 10 hex and keeps a byte: 1 gives 11, and F5 + 10 = 105 gives 05. Index 12 turns
// address 1 into 41, then its complement BE.
INSTANTIATE_TEST_SUITE_P(OffsetComplementKodicom, ProtocolFrames, ::testing::ValuesIn(kOffsetKodicomCases),
                         caseName);

// Resending protocols (their repetition is checked apart).
const std::vector<FrameCase> kResendingCases{
    {"ScanDome_II",
     20,
     1,
     {{UP, "A5 01 10 00 0B 55 16"},
      {STOP, "A5 01 10 0D 88 55 A0"},
      Set(37, "A5 01 25 82 85 55 27"),
      {'[', ""},
      {UP, "A5 01 10 40 0B 55 56"},
      {STOP, "A5 01 10 0D 88 55 A0"}}},
    {"SPR9060",
     34,
     1,
     {{UP, "40 43 01 01 85"},
      {STOP, "40 43 01 70 F4"},
      {SCAN, "40 50 01 23 00 B4"},
      {STOP, "40 50 01 13 00 A4"},
      {'C', ""},
      {UP, "40 43 01 01 85"},
      {STOP, "40 43 01 70 F4"}}},
    {"CCR_20G",
     49,
     1,
     {{UP, "40 43 01 01 85"},
      {STOP, "40 43 01 70 F4"},
      {'M', "40 50 01 21 00 B2 00"},
      {'M', "40 50 01 11 00 A2 00"}}},
    {"YaAn",
     43,
     1,
     {{UP, "02 01 01 04 00 08 02 01 0E 80 60 F1"},
      {STOP, "02 01 01 00 00 04 02 01 0E 00 00 11"},
      Set(5, "02 01 05 05 0D"),
      {IRIS_OPEN, "02 01 01 00 01 05"},
      {STOP, "02 01 01 00 00 04"}}},
    {"Yinxin",
     46,
     1,
     {{UP, "01 C0 30"},
      {STOP, "01 C0 00"},
      {RIGHT, "01 C0 0B"},
      {STOP, "01 C0 08"},
      {'[', ""},
      {'[', ""},
      {'[', ""},
      {'[', ""},
      {'[', ""},
      {LEFT, "01 C0 07"},
      {STOP, "01 C0 00"},
      {SCAN, "01 80 0E"},
      {STOP, "01 80 0F"},
      {STOP, ""}}},
    {"LiLing", 50, 1, {{UP, "01 04 92"}, {STOP, ""}, {FOCUS_FAR, "01 40 92"}, {STOP, ""}}},
};
// The repeats of these protocols are stripped by withoutRepeats. Protocol 46's five '[' presses
// send nothing before LEFT.
INSTANTIATE_TEST_SUITE_P(Resending, ProtocolFrames, ::testing::ValuesIn(kResendingCases), caseName);

// SYYT, Wisdom, W110-PTZ, KONY, Panasonic.
const std::vector<FrameCase> kOtherCases{
    {"SYYT",
     11,
     1,
     {{STOP, ""},
      {UP, "A0 A0 A0 A0 00 00 10 00 00 00 01 92 83 FE EE EE"},
      {STOP, "A0 A0 A0 A0 00 00 10 00 00 00 01 93 82 FE EE EE"},
      {STOP, ""},
      {'C', ""}}},
    {"Wisdom",
     37,
     1,
     {{STOP, ""},
      {UP, "AA 55 6F 00 01 1C 2F 00 01 BB"},
      {STOP, "AA 55 6F 00 01 1D 2F 00 01 BC"},
      {STOP, "AA 55 6F 00 01 1D 2F 00 01 BC"},
      Set(9, "AA 55 6F 00 01 02 09 00 01 7B"),
      {STOP, "AA 55 6F 00 01 1D 2F 00 01 BC"},
      {UP, "AA 55 6F 00 01 1C 2F 00 01 BB"}}},
    {"Wisdom_1", 38, 1, {{UP, "AA 55 6F 00 01 1C 2F 00 01 9D"}}},
    {"W110_PTZ",
     39,
     1,
     {{UP, "2A 06 01 00 31 01 00 63"},
      {STOP, "2A 06 01 00 31 00 00 62"},
      {'M', "2A 06 01 00 31 40 00 A2"},
      {'M', "2A 06 01 00 31 00 00 62"}}},
    {"KONY_M800CI",
     40,
     1,
     {{STOP, "01 77 50 C8"},
      {UP, "01 77 31 A9"},
      {SCAN, "01 77 46 BE"},
      {STOP, "01 77 47 BF"},
      {STOP, "01 77 47 BF"}}},
    {"KONY_TM_CIA", 41, 1, {{UP, "01 77 31"}, {STOP, "01 77 50"}, {'M', "01 77 4A"}}},
    {"Panasonic_new",
     23,
     1,
     {{STOP, ""},
      {SCAN, "01 BF 60 00 60"},
      {STOP, "01 BF 20 00 20"},
      {STOP, ""},
      {UP, "01 BF 50 07 69"},
      {STOP, "01 BF 31 00 0F"}}},
};
// Indexes 11 and 23 send nothing for a Stop that comes first, and nothing for a second Stop in a
// row.
INSTANTIATE_TEST_SUITE_P(Remaining, ProtocolFrames, ::testing::ValuesIn(kOtherCases), caseName);

// Collects the protocol index of every case in the seven lists. Fifty-two distinct unsigned values
// whose largest is 51 can only be 0 to 51, so every index has a case.
TEST(ProtocolFrameTables, CoverEveryProtocolIndex) {
    std::set<unsigned> covered;
    for (const auto* table : {&kPelcoDCases, &kPelcoPCases, &kOneByteCases, &kAsciiSe600Cases,
                              &kOffsetKodicomCases, &kResendingCases, &kOtherCases}) {
        for (const FrameCase& c : *table)
            covered.insert(c.protocol);
    }
    EXPECT_EQ(covered.size(), 52u);
    EXPECT_EQ(*covered.rbegin(), 51u);
}

} // namespace
