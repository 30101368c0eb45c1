// One-command-byte protocols: CAbk2001, CDragon, CKallaiteDome, CNanWang, CHY, CAcesHN, CHuaNan.
#include "factories.h"
#include "table_protocol.h"

namespace gyrolo {
namespace {

// A single sum check for the six-byte tables, whose notes place it in the last byte. The array's
// second slot is left value-initialized.
constexpr std::array<Checksum, 2> kSumToLast{{{Check::Sum, 0, -2, -1}}};

// CAbk2001: AB, address, command, 00, data, sum. State: 1 after AutoScan, 0 after a move or lens command.
constexpr StopRule kAbkStops[] = {{1, R({0xA9})}};
// A row's second argument is the state from the note above. Only the ninth row, 29, leaves 1, so
// Stop sends A9 after it and 90 after any other command. The preset rows set no state.
constexpr ProtocolTable kAbk2001{
    .layout = {.fixed = {0xAB}, .frameLength = 6, .checks = kSumToLast},
    .ops =
        {
            R({0x21, KEEP, 0x00}, 0),
            R({0x22, KEEP, 0x00}, 0),
            R({0x23, KEEP, 0x00}, 0),
            R({0x24, KEEP, 0x00}, 0),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x29, KEEP, 0x00}, 1),
            R({0x15, KEEP, 0x00}, 0),
            R({0x16, KEEP, 0x00}, 0),
            R({0x13, KEEP, 0x00}, 0),
            R({0x14, KEEP, 0x00}, 0),
            R({0x0B, KEEP, 0x00}, 0),
            R({0x0C, KEEP, 0x00}, 0),
            NONE,
            R({0x35, KEEP, PRE}),
            R({0xB5, KEEP, PRE}),
            R({0x36, KEEP, PRE}),
        },
    .stops = kAbkStops,
    .stopDefault = R({0x90}),
    .aux = {{{R({0x82}), R({0x02})}, {R({0x83}), R({0x03})}, {R({0x85}), R({0x05})}, {R({0x86}), R({0x06})}}},
};

// CDragon: 02, address, command, data 1, data 2, sum; presets 02, address, command, preset, sum.
constexpr ProtocolTable kDragon{
    .layout = {.fixed = {0x02}, .frameLength = 6, .checks = kSumToLast},
    .ops =
        {
            R({0x01, 0x04, 0x00}),
            R({0x01, 0x08, 0x00}),
            R({0x01, 0x02, 0x00}),
            R({0x01, 0x01, 0x00}),
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x01, 0x00, 0x01}),
            R({0x01, 0x00, 0x02}),
            R({0x01, 0x40, 0x00}),
            R({0x01, 0x80, 0x00}),
            R({0x01, 0x10, 0x00}),
            R({0x01, 0x20, 0x00}),
            NONE,
            R({0x05, PRE}, -1, 5),
            NONE,
            R({0x02, PRE}, -1, 5),
        },
    .stopDefault = R({0x01, 0x00, 0x00}),
    .aux = {{{R({0x01, 0x00, 0x00}), R({0x01, 0x00, 0x04})},
             {R({0x01, 0x00, 0x00}), R({0x01, 0x00, 0x08})},
             {R({0x01, 0x00, 0x00}), R({0x01, 0x00, 0x10})},
             {R({0x86}), R({0x06})}}},
};

// CKallaiteDome: A0, address, command, data, 00, sum. State: 0 after a move or AutoScan, 1 after a lens
// command.
constexpr StopRule kLensStops2[] = {{1, R({0x0D, 0x00})}};
// Only the four rows 0B, 0C, 09 and 07 leave state 1, so Stop sends 0D 00 after them and FF 00
// after any other command. The two rows before them are NONE, so those operations send no frame on
// this head.
constexpr ProtocolTable kKallaiteDome{
    .layout = {.fixed = {0xA0}, .frameLength = 6, .checks = kSumToLast},
    .ops =
        {
            R({0x04, 0x00}, 0),
            R({0x04, 0x80}, 0),
            R({0x03, 0x80}, 0),
            R({0x03, 0x00}, 0),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x1D, 0x05}, 0),
            NONE,
            NONE,
            R({0x0B, 0x00}, 1),
            R({0x0C, 0x00}, 1),
            R({0x09, 0x00}, 1),
            R({0x07, 0x00}, 1),
            NONE,
            R({0x05, PRE}),
            NONE,
            R({0x06, PRE}),
        },
    .stops = kLensStops2,
    .stopDefault = R({0xFF, 0x00}),
    .aux = {{{R({0x20, 0x00}), R({0x1F, 0x00})},
             {R({0x22, 0x00}), R({0x21, 0x00})},
             {R({0x24, 0x00}), R({0x23, 0x00})},
             {R({0x26, 0x00}), R({0x25, 0x00})}}},
};

// CNanWang: A0, address, command, data 1, data 2, sum. State: 0 after a move, 1 after a lens command.
constexpr StopRule kLensStops3[] = {{1, R({0x0D, 0x00, 0x00})}};
// Extended codes '[' and '\\' send commands 1F and 20.
constexpr CodeRow kNanWangCodes[] = {{'[', R({0x1F, 0x00, 0x00})}, {'\\', R({0x20, 0x00, 0x00})}};
// The two rows after the preset rows, 1B and 0E, set no state. Unlike the other six-byte tables
// here, this one has no aux list.
constexpr ProtocolTable kNanWang{
    .layout = {.fixed = {0xA0}, .frameLength = 6, .checks = kSumToLast},
    .ops =
        {
            R({0x04, 0x00, 0x00}, 0),
            R({0x04, 0x80, 0x00}, 0),
            R({0x03, 0x80, 0x00}, 0),
            R({0x03, 0x00, 0x00}, 0),
            R({0x01, 0x80, 0x80}, 0),
            R({0x01, 0x40, 0x80}, 0),
            R({0x01, 0x80, 0x40}, 0),
            R({0x01, 0x40, 0x40}, 0),
            NONE,
            NONE,
            NONE,
            R({0x0C, 0x00, 0x00}, 1),
            R({0x0B, 0x00, 0x00}, 1),
            R({0x07, 0x00, 0x00}, 1),
            R({0x09, 0x00, 0x00}, 1),
            NONE,
            R({0x05, PRE, 0x00}),
            NONE,
            R({0x06, PRE, 0x00}),
            R({0x1B, 0x00, 0x00}),
            R({0x0E, 0x00, 0x00}),
        },
    .stops = kLensStops3,
    .stopDefault = R({0xFF, 0x00, 0x00}),
    .codes = kNanWangCodes,
};

// CHY, CAcesHN, CHuaNan: the state is the last move or lens command; Stop sends its stop code.
constexpr StopRule kHYStops[] = {
    {0, R({0x22})},  {1, R({0x23})},  {2, R({0x24})},  {3, R({0x25})},  {8, R({0x2C})},  {9, R({0x2B})},
    {10, R({0x2A})}, {11, R({0x29})}, {12, R({0x28})}, {13, R({0x26})}, {14, R({0x27})},
};
// Each move or lens row leaves its own place number as the state, and kHYStops maps each of those
// numbers to its stop code. For example, after 0C (state 8) Stop sends 2C, and the state then
// returns to kNoCommand, where it also starts. The frame is five bytes, and only two aux pairs are
// set.
constexpr ProtocolTable kHY{
    .layout = {.fixed = {0xA5}, .frameLength = 5, .checks = {{{Check::Sum, 0, 3, 4}}}},
    .ops = {R({0x02}, 0), R({0x03}, 1), R({0x04}, 2), R({0x05}, 3), NONE, NONE, NONE, NONE, R({0x0C}, 8),
            R({0x0B}, 9), R({0x0A}, 10), R({0x09}, 11), R({0x08}, 12), R({0x06}, 13), R({0x07}, 14)},
    .stops = kHYStops,
    .stateAfterStop = kNoCommand,
    .aux = {{{R({0x2E}), R({0x0E})}, {R({0x2D}), R({0x0D})}, {NONE, NONE}, {NONE, NONE}}},
    .initialState = kNoCommand,
};

// Shared by CAcesHN and CHuaNan. The frame has no check byte, and CHuaNan writes its wake-up
// command into byte 2.
constexpr FrameLayout k88Layout{.fixed = {0x88, 0x00, 0x00, 0x80}, .frameLength = 4};

// Same state numbers as kHYStops, with this head's own codes. For example, after 08 (state 1) Stop
// sends 26.
constexpr StopRule kAcesHNStops[] = {
    {0, R({0x29})},  {1, R({0x26})},  {2, R({0x28})},  {3, R({0x27})},  {8, R({0x85})},  {9, R({0x20})},
    {10, R({0x21})}, {11, R({0x22})}, {12, R({0x23})}, {13, R({0x24})}, {14, R({0x25})},
};
constexpr ProtocolTable kAcesHN{
    .layout = k88Layout,
    .ops = {R({0x0B}, 0), R({0x08}, 1), R({0x0A}, 2), R({0x09}, 3), NONE, NONE, NONE, NONE, R({0x15}, 8),
            R({0x00}, 9), R({0x01}, 10), R({0x02}, 11), R({0x03}, 12), R({0x04}, 13), R({0x05}, 14)},
    .stops = kAcesHNStops,
    .stateAfterStop = kNoCommand,
    .aux = {{{R({0x2A}), R({0x0D})}, {R({0x13}), R({0x12})}, {R({0x17}), R({0x16})}, {R({0x19}), R({0x18})}}},
    .initialState = kNoCommand,
};

// States run 0 to 10 with no gap, unlike the 0 to 3 and 8 to 14 of CHY and CAcesHN. The 10 row
// leaves state 4, which stops with 0F.
constexpr StopRule kHuaNanStops[] = {
    {0, R({0x29})}, {1, R({0x26})}, {2, R({0x28})}, {3, R({0x27})}, {4, R({0x0F})},  {5, R({0x20})},
    {6, R({0x21})}, {7, R({0x23})}, {8, R({0x22})}, {9, R({0x25})}, {10, R({0x24})},
};
// State 11 has no stop rule, and it is both the starting state and the state after each Stop. So a
// Stop before any command, and any repeated Stop, falls to stopDefault. For example, after 00
// (state 5) Stop sends 20 and sets state 11; a second Stop then sends 20 again.
constexpr ProtocolTable kHuaNan{
    .layout = k88Layout,
    .ops = {R({0x0B}, 0), R({0x08}, 1), R({0x0A}, 2), R({0x09}, 3), NONE, NONE, NONE, NONE, R({0x10}, 4),
            R({0x00}, 5), R({0x01}, 6), R({0x03}, 7), R({0x02}, 8), R({0x05}, 9), R({0x04}, 10)},
    .stops = kHuaNanStops,
    .stopDefault = R({KEEP}), // no pending command: the previous command byte again
    .stateAfterStop = 11,
    .aux = {{{R({0x2A}), R({0x0D})}, {R({0x13}), R({0x0E})}, {R({0x19}), R({0x18})}, {NONE, NONE}}},
    .initialState = 11,
};

class CAbk2001 : public TableProtocol {
public:
    CAbk2001() : TableProtocol(kAbk2001) {}
    // The preset number stays in the data byte only for its own frame.
    void SetPreset(int n) override { Preset(Op::SetPreset, n); }
    void ClearPreset(int n) override { Preset(Op::ClearPreset, n); }
    void GotoPreset(int n) override { Preset(Op::GotoPreset, n); }

private:
    // Run builds and sends the preset frame with n in byte 4 before byte 4 is zeroed. So the
    // preset frame keeps n, while any later row that leaves byte 4 alone sends 00 there.
    void Preset(Op op, int n) {
        Run(op, n);
        frame[4] = 0x00;
    }
};

class CDragon : public TableProtocol {
public:
    CDragon() : TableProtocol(kDragon) {}
};

class CKallaiteDome : public TableProtocol {
public:
    CKallaiteDome() : TableProtocol(kKallaiteDome) {}
};

class CNanWang : public TableProtocol {
public:
    CNanWang() : TableProtocol(kNanWang) {}
};

class CHY : public TableProtocol {
public:
    CHY() : TableProtocol(kHY) {}
};

class CAcesHN : public TableProtocol {
public:
    CAcesHN() : TableProtocol(kAcesHN) {}
};

// The head wants a wake-up frame before its first command, and the first byte of every frame with mark
// parity, the rest with space parity.
class CHuaNan : public TableProtocol {
public:
    CHuaNan() : TableProtocol(kHuaNan) {}

protected:
    void BeforeMotion() override { WakeUp(); }
    void Transmit() override { SendMarkSpace(); }

private:
    // Puts 16 into byte 2 of the fixed frame, sends it, then waits two seconds before the motion
    // command goes out. The flag is set only after the pause, so only the first call on an object
    // does anything. A new object from NewHuaNan wakes the head again.
    void WakeUp() {
        if (wakeUpSent)
            return;
        frame[2] = 0x16;
        Send();
        pause(std::chrono::milliseconds(2000));
        wakeUpSent = true;
    }

    // Byte 0 goes out with mark parity and bytes 1 to 3 with space parity; that write count of
    // three matches the four-byte k88Layout. Each step runs only if the one before succeeded, so a
    // failed configure or first write skips the rest. Parity is changed on a local copy of
    // Settings(). Once OpenLine succeeds the port is closed on every path; when it fails, nothing
    // is purged or closed.
    void SendMarkSpace() {
        if (!OpenLine(false))
            return;
        portHandle->purge();
        zv::SerialSettings settings = Settings();
        settings.parity = zv::Parity::Mark;
        if (portHandle->configure(settings) && WritePort(frame.data(), 1)) {
            settings.parity = zv::Parity::Space;
            if (portHandle->configure(settings))
                WritePort(frame.data() + 1, 3);
        }
        ClosePort();
    }

    // Kept per object and starts false, so the first motion command on each new object is preceded
    // by the wake-up frame.
    bool wakeUpSent = false;
};

} // namespace

ProtocolPtr NewAbk2001() {
    return std::make_unique<Instance<CAbk2001>>();
}
ProtocolPtr NewDragon() {
    return std::make_unique<Instance<CDragon>>();
}
ProtocolPtr NewKallaiteDome() {
    return std::make_unique<Instance<CKallaiteDome>>();
}
ProtocolPtr NewNanWang() {
    return std::make_unique<Instance<CNanWang>>();
}
ProtocolPtr NewHY() {
    return std::make_unique<Instance<CHY>>();
}
ProtocolPtr NewAcesHN() {
    return std::make_unique<Instance<CAcesHN>>();
}
ProtocolPtr NewHuaNan() {
    return std::make_unique<Instance<CHuaNan>>();
}

} // namespace gyrolo
