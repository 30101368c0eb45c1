// Resending protocols: CScanDome2, CSpr9060, CYaAn, CYinxin, CLiLing repeat their frame on a thread of their
// own while a command lasts; CCcr20G shares the frame of CSpr9060 without repeating it.
#include "factories.h"
#include "table_protocol.h"

namespace gyrolo {
namespace {

using std::chrono::milliseconds;

// CScanDome2: A5, address, command, data 1, data 2, 55, sum of bytes 0 to 5.
// State (motionState): 0 move or lens, 1 stopped, 2 auto scan, 3 after ExtraK.
constexpr ResendRule kScanDomeResend{milliseconds(1000), [](int s) {
                                         // The test receives the protocol state that Patch last
                                         // stored. Only state 0, a move or lens command, repeats
                                         // the frame, once a second.
                                         return s == 0;
                                     }};
// Stopping from auto scan (state 2) sends 1F 80 80; every other state gets stopDefault. Stop then
// sets state 1.
constexpr StopRule kScanDomeStops[] = {{2, R({0x1F, 0x80, 0x80})}};
constexpr CodeRow kScanDomeCodes[] = {{']', R({0x18, 0x80, 0x80})}, {'^', R({0x1D, 0x80, 0x80})}};
// Rows follow Op slot order. Presets are split into two bytes with bit 7 set: preset 37 (0x25)
// becomes 0x82 and 0x85, and only the low 8 bits of the number are used.
constexpr ProtocolTable kScanDome2{
    .layout = {.fixed = {0xA5, 0x00, 0x00, 0x00, 0x00, 0x55},
               .frameLength = 7,
               .checks = {{{Check::Sum, 0, 5, 6}}}},
    // Moves and lens commands: data 1 is ORed with the speed flag.
    .ops = {R({0x10, 0x00, 0x0B}, 0),  R({0x10, 0x00, 0x05}, 0),
            R({0x10, 0x00, 0x50}, 0),  R({0x10, 0x00, 0xB0}, 0),
            R({0x10, 0x00, 0x5B}, 0),  R({0x10, 0x00, 0xBB}, 0),
            R({0x10, 0x00, 0x55}, 0),  R({0x10, 0x00, 0xB5}, 0),
            R({0x17, 0x80, 0x81}, 2),  R({0x10, 0x06, 0x88}, 0),
            R({0x10, 0x05, 0x88}, 0),  R({0x10, 0x03, 0x88}, 0),
            R({0x10, 0x04, 0x88}, 0),  R({0x10, 0x0E, 0x88}, 0),
            R({0x10, 0x0C, 0x88}, 0),  NONE,
            R({0x25, PRE_HI, PRE_LO}), R({0x26, PRE_HI, PRE_LO}),
            R({0x11, PRE_HI, PRE_LO}), R({0x10, 0x08, 0x88}),
            R({0x1F, 0x80, 0x80}),     R({0x19, 0x80, 0x88}, 3)},
    .stops = kScanDomeStops,
    .stopDefault = R({0x10, 0x0D, 0x88}),
    .stateAfterStop = 1,
    .codes = kScanDomeCodes,
    .initialState = 1,
    .resend = &kScanDomeResend,
};

// CSpr9060 and CCcr20G: C frame 40, 43, address, command, sum; P frame 40, 50, address, command, 00, sum.
// Rows start at byte 1 with the frame letter. CSpr9060 state (motionState): 0 move or lens, 1 auto scan,
// 2 stopped.
constexpr Row C(std::int16_t command, int state = -1) {
    // KEEP leaves the address byte in place. Length 5 puts the sum at byte 4, which the -2 and -1
    // check positions follow.
    return R({0x43, KEEP, command}, state, 5);
}
constexpr Row P(std::int16_t command, int state = -1) {
    return R({0x50, KEEP, command, 0x00}, state, 6);
}

// Repeats every 200 ms, but only while a move or lens command is active (state 0).
constexpr ResendRule kSprResend{milliseconds(200), [](int s) {
                                    return s == 0;
                                }};
// Stopping a move or lens command sends C command 0x70. From auto scan or the stopped state, P
// command 0x13 goes out instead.
constexpr StopRule kSprStops[] = {{0, C(0x70)}};
// Check positions are relative to the current frame length, so one rule serves both frame letters.
// C frames sum bytes 0 to 3 into 4, and P frames sum bytes 0 to 4 into 5. Each aux key alternates
// between its two P rows, which set the stopped state, so no resend follows.
constexpr ProtocolTable kSpr9060{
    .layout = {.fixed = {0x40, 0x43},
               .frameLength = 5,
               .addressPos = 2,
               .at = 1,
               .address = {AddressCode::Raw, 2},
               .checks = {{{Check::Sum, 0, -2, -1}}}},
    .ops = {C(0x01, 0), C(0x02, 0), C(0x04, 0), C(0x08, 0), C(0x05, 0), C(0x09, 0), C(0x06, 0), C(0x0A, 0),
            P(0x23, 1), C(0x80, 0), C(0x60, 0), C(0x40, 0), C(0x30, 0), C(0x10, 0), C(0x20, 0)},
    .stops = kSprStops,
    .stopDefault = P(0x13),
    .stateAfterStop = 2,
    .aux = {{{P(0x12, 2), P(0x22, 2)},
             {P(0x14, 2), P(0x24, 2)},
             {P(0x15, 2), P(0x25, 2)},
             {P(0x16, 2), P(0x26, 2)}}},
    .initialState = 2,
    .resend = &kSprResend,
};

// CCcr20G's P frame carries two more bytes and no sum.
constexpr Row P7(std::int16_t command, std::int16_t x, std::int16_t y) {
    // This gives length 7 with no sum byte, because CCcr20G::Checks returns no checks for any
    // length but 5.
    return R({0x50, KEEP, command, 0x00, x, y}, -1, 7);
}
// There is no resend rule. The NONE slots make the diagonals, auto scan and iris commands send
// nothing. The fourth aux key does nothing, since both its rows are NONE.
constexpr ProtocolTable kCcr20G{
    .layout = {.fixed = {0x40, 0x43},
               .frameLength = 5,
               .addressPos = 2,
               .at = 1,
               .address = {AddressCode::Raw, 2},
               .checks = {{{Check::Sum, 0, 3, 4}}}},
    .ops = {C(0x01), C(0x02), C(0x04), C(0x08), NONE, NONE, NONE, NONE, NONE, NONE, NONE, C(0x30), C(0x40),
            C(0x10), C(0x20)},
    .stopDefault = C(0x70),
    .aux = {{{P7(0x11, 0xA2, 0x00), P7(0x21, 0xB2, 0x00)},
             {P7(0x12, 0xA3, 0x60), P7(0x22, 0xB3, 0x60)},
             {P7(0x13, 0xA4, 0x60), P7(0x23, 0xB4, 0x60)},
             {NONE, NONE}}},
};

// CYaAn: sub-frames 02, address, group, code, data, sum; moves add the speeds sub-frame 02, address, 0E, pan,
// tilt, sum (AppendSpeedFrame); presets 02, address, command, preset, sum.
// State (motionState): 0 move, 1 lens, 2 auto scan or preset, 3 stopped.
constexpr Row Move(std::int16_t code) {
    // The frame is twelve bytes in two sub-frames. The KEEP entries skip the first sum byte and
    // the second address, which the address rule copies in.
    return R({0x01, code, 0x00, KEEP, 0x02, KEEP, 0x0E, PAN, TILT}, 0, 12);
}
// Lens commands use only the first six-byte sub-frame and set state 1.
constexpr Row Lens(std::int16_t code, std::int16_t data) {
    return R({0x01, code, data}, 1, 6);
}

// Moves (0) and lens commands (1) repeat; auto scan, presets and stops do not.
constexpr ResendRule kYaAnResend{milliseconds(200), [](int s) {
                                     return s == 0 || s == 1;
                                 }};
// Stopping a move sends both sub-frames with the speeds zeroed. Every other state gets the
// six-byte stopDefault.
constexpr StopRule kYaAnStops[] = {{0, R({0x01, 0x00, 0x00, KEEP, 0x02, KEEP, 0x0E, 0x00, 0x00}, -1, 12)}};
// Each sub-frame gets one sum: bytes 0 to 4 into 5, and bytes 6 to 10 into 11.
constexpr std::array<Checksum, 2> kYaAnSums{{{Check::Sum, 0, 4, 5}, {Check::Sum, 6, 10, 11}}};
constexpr std::array<Checksum, 2> kYaAnPresetSum{{{Check::Sum, 0, 3, 4}}};
// The address goes to byte 1 and is copied to byte 7. Preset rows are five bytes long and set
// state 2, which ends resending.
constexpr ProtocolTable kYaAn{
    .layout = {.fixed = {0x02}, .frameLength = 6, .address = {AddressCode::Raw, 1, 7}, .checks = kYaAnSums},
    .ops =
        {
            Move(0x04),
            Move(0x08),
            Move(0x02),
            Move(0x01),
            Move(0x06),
            Move(0x05),
            Move(0x0A),
            Move(0x09),
            R({0x0F, 0x03, 0x00, KEEP, 0x02, KEEP, 0x0F, 0x01, 0x80}, 2, 12),
            Lens(0x00, 0x01),
            Lens(0x00, 0x02),
            Lens(0x40, 0x00),
            Lens(0x80, 0x00),
            Lens(0x20, 0x00),
            Lens(0x10, 0x00),
            NONE,
            R({0x05, PRE}, 2, 5),
            NONE,
            R({0x02, PRE}, 2, 5),
        },
    .stops = kYaAnStops,
    .stopDefault = R({0x01, 0x00, 0x00}, -1, 6),
    .stateAfterStop = 3,
    .initialState = 3,
    .pan = 0x80,
    .tilt = 0x60,
    .resend = &kYaAnResend,
};

// CYinxin and CLiLing: three bytes, the address first.
constexpr FrameLayout kAddressFirstLayout{
    .frameLength = 3, .addressPos = 0, .at = 1, .address = {AddressCode::Raw, 0}};

// CYinxin: address, group, data. The data byte's low nibble carries the pan speed (bit 3 right), the high
// nibble the tilt speed (bit 7 down). State (lastCommand): the operation's number, 15 stopped, 16 preset or
// extra.
constexpr ResendRule kYinxinResend{milliseconds(50), [](int s) {
                                       // Repeats every 50 ms, except after auto scan (8), after
                                       // presets and extras (16), or after a stop.
                                       return s != 8 && s != kNoCommand && s != 16;
                                   }};
// The stop row depends on the last operation. Stop is not a motion op, so Adjust adds no speed
// bits to these rows.
constexpr StopRule kYinxinStops[] = {
    {0, R({0xC0, 0x00})},  {1, R({0xC0, 0x80})},  {2, R({0xC0, 0x00})},  {3, R({0xC0, 0x08})},
    {4, R({0xC0, 0x00})},  {5, R({0xC0, 0x80})},  {6, R({0xC0, 0x80})},  {7, R({0xC0, 0x88})},
    {8, R({0x80, 0x0F})},  {9, R({0x80, 0x1E})},  {10, R({0x80, 0x1E})}, {11, R({0x80, 0x20})},
    {12, R({0x80, 0x20})}, {13, R({0x80, 0x1F})}, {14, R({0x80, 0x1F})},
};
// The state holds the slot number of the last operation, which the stop rules match. There are no
// checksums, and both speeds start at 3.
constexpr ProtocolTable kYinxin{
    .layout = kAddressFirstLayout,
    .ops = {R({0xC0, 0x00}, 0),  R({0xC0, 0x80}, 1),
            R({0xC0, 0x00}, 2),  R({0xC0, 0x08}, 3),
            R({0xC0, 0x00}, 4),  R({0xC0, 0x08}, 5),
            R({0xC0, 0x80}, 6),  R({0xC0, 0x88}, 7),
            R({0x80, 0x0E}, 8),  R({0x80, 0x10}, 9),
            R({0x80, 0x11}, 10), R({0x80, 0x14}, 11),
            R({0x80, 0x15}, 12), R({0x80, 0x12}, 13),
            R({0x80, 0x13}, 14), NONE,
            R({0xA0, PRE}, 16),  NONE,
            R({0x97, PRE}, 16),  NONE,
            R({0x80, 0x1B}, 16), R({0x80, 0x1A}, 16)},
    .stops = kYinxinStops,
    .stateAfterStop = kNoCommand,
    .initialState = kNoCommand,
    .pan = 3,
    .tilt = 3,
    .resend = &kYinxinResend,
};

// CLiLing: address, command 1, command 2. State (motionState): the operation's number, 11 stopped.
constexpr ResendRule kLiLingResend{milliseconds(200), [](int s) {
                                       // Repeats every 200 ms, except in states 4, 11 and 12; 11
                                       // is the stopped state.
                                       return s != 4 && s != 11 && s != 12;
                                   }};
constexpr ProtocolTable kLiLing{
    .layout = kAddressFirstLayout,
    .ops =
        {
            R({0x04, 0x92}, 0),
            R({0x08, 0x92}, 1),
            R({0x02, 0x92}, 2),
            R({0x01, 0x92}, 3),
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x80, 0x92}, 7),
            R({0x40, 0x92}, 8),
            R({0x20, 0x92}, 9),
            R({0x10, 0x92}, 10),
        },
    .stateAfterStop = 11,
    .initialState = 11,
    .resend = &kLiLingResend,
};

class CScanDome2 : public TableProtocol {
public:
    CScanDome2() : TableProtocol(kScanDome2) {}

    // '[' and '\\' only set or clear the speed flag and send nothing. All other codes go to
    // RunExtended.
    void Extended(int code) override {
        if (code == '[')
            speedFlag = 0x40;
        else if (code == '\\')
            speedFlag = 0x00;
        else
            RunExtended(code);
    }

protected:
    // With the flag set, the Up row's data 1 of 0x00 goes out as 0x40. Auto scan, presets and
    // stops keep their row values.
    void Adjust(Op op) override {
        if (isMotion(op) && op != Op::AutoScan)
            frame[3] |= speedFlag;
    }

private:
    std::uint8_t speedFlag = 0x00;
};

class CSpr9060 : public TableProtocol {
public:
    CSpr9060() : TableProtocol(kSpr9060) {}
};

class CCcr20G : public TableProtocol {
public:
    CCcr20G() : TableProtocol(kCcr20G) {}

protected:
    // Only five-byte C frames get a sum; the seven-byte P7 aux frames go out without one.
    std::span<const Checksum> Checks() const override {
        return frameLength == 5 ? TableProtocol::Checks() : std::span<const Checksum>{};
    }
};

class CYaAn : public TableProtocol {
public:
    CYaAn() : TableProtocol(kYaAn) {}

protected:
    // Five-byte preset frames sum bytes 0 to 3 into byte 4. Twelve-byte frames get both sub-frame
    // sums, and six-byte frames get only the first.
    std::span<const Checksum> Checks() const override {
        if (frameLength == 5)
            return kYaAnPresetSum;
        return std::span(kYaAnSums).first(frameLength == 12 ? 2 : 1);
    }
};

class CYinxin : public TableProtocol {
public:
    CYinxin() : TableProtocol(kYinxin) {}

    // Speed keys 1 to 7, without a frame.
    void Extended(int code) override {
        // The speeds stay between 1 and 7 so they fit in three bits. Other codes are ignored and
        // never reach RunExtended.
        switch (code) {
        case '[':
            panSpeed = std::min<std::uint8_t>(panSpeed + 1, 7);
            break;
        case '\\':
            panSpeed = std::max<std::uint8_t>(panSpeed - 1, 1);
            break;
        case ']':
            tiltSpeed = std::min<std::uint8_t>(tiltSpeed + 1, 7);
            break;
        case '^':
            tiltSpeed = std::max<std::uint8_t>(tiltSpeed - 1, 1);
            break;
        default:
            break;
        }
    }

protected:
    void Adjust(Op op) override {
        // Tilt applies to Up, Down and the diagonals; pan applies to Left, Right and the
        // diagonals. With pan 5 and tilt 3, the UpRight row's 0x08 goes out as 0x08 | 0x30 | 0x05
        // = 0x3D.
        const bool tilt = op == Op::Up || op == Op::Down || (op >= Op::UpLeft && op <= Op::DownRight);
        const bool pan = op >= Op::Left && op <= Op::DownRight;
        if (tilt)
            frame[2] |= static_cast<std::uint8_t>(tiltSpeed << 4);
        if (pan)
            frame[2] |= panSpeed;
    }

    // Exclusive synchronous port, one byte at a time; parity checking is switched on around the first byte.
    void Transmit() override {
        // ClosePort runs even after a failed open or configure, releasing the handle and the port
        // mutex.
        if (OpenPortExclusive())
            WriteThreeBytes();
        ClosePort();
    }

private:
    bool OpenPortExclusive() {
        if (!OpenLine(true))
            return false;
        if (!Configure(false))
            return false;
        portHandle->lowerModemLines();
        return true;
    }

    // Only byte 0 goes out with parity checking on. Each byte follows a purge, with 10 ms gaps
    // between them. Any failed step ends the sequence, and the later bytes are not written.
    void WriteThreeBytes() {
        const auto gap = milliseconds(10);
        pause(gap);
        if (!Configure(true))
            return;
        portHandle->purge();
        if (!WriteByte(0))
            return;
        pause(gap);
        if (!Configure(false))
            return;
        portHandle->purge();
        if (!WriteByte(1))
            return;
        pause(gap);
        portHandle->purge();
        if (!WriteByte(2))
            return;
        pause(gap);
    }

    bool Configure(bool parityCheck) {
        zv::SerialSettings settings = Settings();
        settings.parityCheck = parityCheck;
        return portHandle->configure(settings);
    }
    bool WriteByte(int i) { return !portHandle->write({&frame[i], 1}).failed; }
};

class CLiLing : public TableProtocol {
public:
    CLiLing() : TableProtocol(kLiLing) {}

    // No frame: the repetition ends and the head stops.
    void Stop() override {
        // Stop runs under the object's lock, so the next resend tick sees state 11, which the
        // resend rule excludes.
        frame[1] = 0x00;
        frame[2] = 0x92;
        state = 11;
    }
};

} // namespace

ProtocolPtr NewScanDome2() {
    return std::make_unique<Instance<CScanDome2>>();
}
ProtocolPtr NewSpr9060() {
    return std::make_unique<Instance<CSpr9060>>();
}
ProtocolPtr NewCcr20G() {
    return std::make_unique<Instance<CCcr20G>>();
}
ProtocolPtr NewYaAn() {
    return std::make_unique<Instance<CYaAn>>();
}
ProtocolPtr NewYinxin() {
    return std::make_unique<Instance<CYinxin>>();
}
ProtocolPtr NewLiLing() {
    return std::make_unique<Instance<CLiLing>>();
}

} // namespace gyrolo
