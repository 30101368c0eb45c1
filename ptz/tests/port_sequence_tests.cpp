// What the protocols ask of the port, on a recording backend: the port routines, the mark/space writer,
// the exclusive byte-by-byte writer, traces, and slots that share a port.
#include "frame_cases.h"
#include "gyrolo.h"
#include "protocol_table.h"
#include "recording_backend.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace gyrolo::testing;
using Events = std::vector<std::string>;

// Each test initialises the library once and reads what the RecordingBackend logged for every port
// call.
class PortSequence : public ::testing::Test {
protected:
    PortSequence() { EXPECT_EQ(InitPtzResourceEx(0, 1), 1); }
    ~PortSequence() override { ReleasePtzResourceEx(); }

    // Events up to and including the n-th close.
    Events firstFrames(int n) const {
        Events all = backend.events();
        auto it = all.begin();
        // The loop adds 1 for each "close" and advances past it before testing the count, so the
        // returned range ends with the n-th close. With fewer closes it returns all events, and n
        // of 0 returns none.
        for (int closes = 0; it != all.end() && closes < n; ++it)
            closes += *it == "close";
        return Events(all.begin(), it);
    }

    // Members are built before the constructor body runs, so the backend is in place before
    // InitPtzResourceEx.
    RecordingBackend backend;
};

// Each frame is its own cycle: open the slot's port, purge, set the rate with 8 data bits, no
// parity and 1 stop bit, write the frame, close.
TEST_F(PortSequence, EveryFrameOpensConfiguresWritesAndCloses) {
    ASSERT_EQ(SetupPtz(0, 5, 0, 4800, 1), 0);
    SendPtzCmd(0, UP);
    SendPtzCmd(0, STOP);
    EXPECT_EQ(backend.events(),
              (Events{"open COM5", "purge", "set 4800 8 none 1", "write FF 01 00 08 00 17 20", "close",
                      "open COM5", "purge", "set 4800 8 none 1", "write FF 01 00 00 00 00 01", "close"}));
}

// For protocol 51, the first command after SetupPtz sends one extra frame, then pauses 2000 ms,
// then sends the command's frame. Later commands send only their frame. Every frame writes 88
// under mark parity and the rest under space parity.
TEST_F(PortSequence, HuaNanWakesTheHeadOnceAndWritesMarkThenSpace) {
    ASSERT_EQ(SetupPtz(0, 2, 51, 9600, 1), 0);
    SendPtzCmd(0, UP);
    SendPtzCmd(0, UP);
    EXPECT_EQ(
        backend.events(),
        (Events{"open COM2",         "purge",    "set 9600 8 mark 1",  "write 88",       "set 9600 8 space 1",
                "write 01 16 80",    "close",    "pause 2000",         "open COM2",      "purge",
                "set 9600 8 mark 1", "write 88", "set 9600 8 space 1", "write 01 0B 80", "close",
                "open COM2",         "purge",    "set 9600 8 mark 1",  "write 88",       "set 9600 8 space 1",
                "write 01 0B 80",    "close"}));

    // A new object wakes the head again; Stop never does.
    ASSERT_EQ(SetupPtz(0, 2, 51, 9600, 1), 0);
    // Clearing after the new SetupPtz leaves only the Stop's events, which contain no wake-up
    // frame and no pause.
    backend.clear();
    SendPtzCmd(0, STOP);
    EXPECT_EQ(backend.events(), (Events{"open COM2", "purge", "set 9600 8 mark 1", "write 88",
                                        "set 9600 8 space 1", "write 01 00 80", "close"}));
}

// For protocol 46, the port is opened exclusive and DTR and RTS are lowered, with a 10 ms pause
// after. Each byte is then written alone, after a purge and followed by 10 ms. Only the first
// frame is compared, because this protocol resends.
TEST_F(PortSequence, YinxinWritesByteByByteOnAnExclusivePort) {
    ASSERT_EQ(SetupPtz(0, 6, 46, 2400, 1), 0);
    SendPtzCmd(0, UP);
    SendPtzCmd(0, STOP);
    const Events frame = {"open COM6 exclusive",
                          "set 2400 8 none 1",
                          "lower DTR RTS",
                          "pause 10",
                          "set 2400 8 none 1 check",
                          "purge",
                          "write 01",
                          "pause 10",
                          "set 2400 8 none 1",
                          "purge",
                          "write C0",
                          "pause 10",
                          "purge",
                          "write 30",
                          "pause 10",
                          "close"};
    EXPECT_EQ(firstFrames(1), frame);
}

// The sink collects exactly two traces across the three sends on protocol 21. Once setMissing(5)
// is in effect, the last send records no event at all but still returns 1.
TEST_F(PortSequence, TracesWritesThatDidNotCompleteAtOnce) {
    std::vector<std::string> traces;
    gyrolo::setTraceSink([&](std::string_view text) { traces.emplace_back(text); });
    ASSERT_EQ(SetupPtz(0, 5, 21, 9600, 1), 0);
    SendPtzCmd(0, UP);
    backend.setWriteResult(-1, false);
    SendPtzCmd(0, UP);
    backend.setWriteResult(3, false);
    SendPtzCmd(0, UP);
    backend.setMissing(5);
    backend.clear();
    EXPECT_EQ(SendPtzCmd(0, UP), 1);
    // The lambda refers to the local vector, so the sink is reset before the test ends and the
    // vector is destroyed.
    gyrolo::setTraceSink(nullptr);
    EXPECT_EQ(traces, (std::vector<std::string>{"\n6 bytes written",
                                                "\nProbable Write Timeout: Total of 3 bytes sent"}));
    EXPECT_TRUE(backend.events().empty());
}

// ClearPreset has no export code, so protocols are created directly and Perform is called. Indexes
// 0, 21 and 20 must write the listed frame somewhere among their events, and index 44 must record
// nothing.
TEST_F(PortSequence, ClearPresetHasNoExportButSendsItsFrame) {
    struct Case {
        unsigned protocol;
        const char* frame;
    };
    for (const Case& c : {Case{0, "write FF 01 00 05 00 05 0B"}, Case{21, "write AB 01 B5 00 05 66"},
                          Case{20, "write A5 01 26 80 85 55 26"}, Case{44, nullptr}}) {
        auto protocol = gyrolo::CreateProtocol(c.protocol, 5, 9600, 1);
        // Drops whatever creating the protocol recorded, so only the Perform call is inspected.
        backend.clear();
        protocol->Perform(gyrolo::Op::ClearPreset, 5);
        const Events events = backend.events();
        if (c.frame == nullptr)
            EXPECT_TRUE(events.empty()) << c.protocol;
        else
            EXPECT_NE(std::find(events.begin(), events.end(), c.frame), events.end()) << c.protocol;
    }
}

// Two heads on one line: frames take turns instead of failing to open the port.
TEST_F(PortSequence, SlotsOnOnePortTakeTurns) {
    ASSERT_EQ(SetupPtz(0, 7, 46, 9600, 1), 0); // Yinxin, exclusive, resending every 50 ms
    ASSERT_EQ(SetupPtz(1, 7, 51, 9600, 2), 1); // HuaNan, changing parity within its frame
    // Slot 0 starts UP and resends while slot 1 sends 40 frames alternating 'M' and 'N'. The 120
    // ms sleep gives the resends time to interleave, and the backend must count no overlapping
    // opens.
    SendPtzCmd(0, UP);
    for (int i = 0; i < 40; ++i)
        SendPtzCmd(1, i % 2 == 0 ? 'M' : 'N');
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    SendPtzCmd(0, STOP);
    EXPECT_EQ(backend.collisions(), 0);
    const Events events = backend.events();
    // Slot 1 was set up with address 2, and its frames begin with that byte, so this counts its
    // writes.
    const auto huaNanFrames = std::count_if(
        events.begin(), events.end(), [](const std::string& e) { return e.rfind("write 02 ", 0) == 0; });
    EXPECT_EQ(huaNanFrames, 40);
    // Each frame keeps its own settings: no write of one slot between the open and close of the other.
    bool exclusiveOpen = false;
    // From slot 0's exclusive open to the next close, no mark-parity setting may appear, because
    // that setting belongs to slot 1's frames.
    for (const auto& e : events) {
        if (e == "open COM7 exclusive") {
            exclusiveOpen = true;
        } else if (e == "close") {
            exclusiveOpen = false;
        } else if (exclusiveOpen) {
            EXPECT_EQ(e.rfind("set 9600 8 mark", 0), std::string::npos);
        }
    }
}

} // namespace
