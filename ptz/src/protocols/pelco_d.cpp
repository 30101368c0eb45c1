// Pelco-D layout protocols: CPelcoD, CKonlanD, CTcstdY10D, CPicaso.
#include "factories.h"
#include "pelco.h"

namespace gyrolo {
namespace {

// Byte 0 stays 0xFF. FinishFrame adds bytes 1 to 5 and keeps the low 8 bits in byte 6, so address
// 1 followed by four zero bytes gets check byte 0x01.
constexpr FrameLayout kPelcoDLayout{.fixed = {0xFF}, .frameLength = 7, .checks = {{{Check::Sum, 1, 5, 6}}}};

// Every Pelco-D variant uses this table. The pan and tilt fields both start at 0x17.
constexpr ProtocolTable kPelcoD{
    .layout = kPelcoDLayout,
    .ops = pelcoOps({{0x02, 0x00}, {0x04, 0x00}, {0x01, 0x00}, {0x00, 0x80}, {0x00, 0x40}, {0x00, 0x20}}),
    .stopDefault = R({0x00, 0x00, 0x00, 0x00}),
    .aux = kPelcoAux,
    .otherCodes = kPelcoOtherCodes,
    .pan = 0x17,
    .tilt = 0x17,
};

// AutoScan indexes this by variant number, one row for each of variants 0 to 4.
constexpr Row kPelcoDScan[] = {
    R({0x90, 0x00, 0x00, 0x00}), R({0x00, 0x03, 0x00, 0x02}), R({0x10, 0x00, 0x00, 0x00}),
    R({0x1B, 0x00, 0x00, 0x00}), R({0x00, 0x07, 0x00, 0x63}),
};

// A row's second argument is the state that Patch stores: 0 for moves and lens commands, 1 for
// auto scan. Stop picks its row from kTcstdStops by that state. The speed bytes are fixed at 0x2F
// instead of coming from the speed fields.
constexpr ProtocolTable kTcstdY10D{
    .layout = kPelcoDLayout,
    .ops =
        {
            R({0x00, 0x08, 0x2F, 0x2F}, 0),
            R({0x00, 0x10, 0x2F, 0x2F}, 0),
            R({0x00, 0x04, 0x2F, 0x2F}, 0),
            R({0x00, 0x02, 0x2F, 0x2F}, 0),
            R({0x00, 0x0C, 0x2F, 0x2F}, 0),
            R({0x00, 0x0A, 0x2F, 0x2F}, 0),
            R({0x00, 0x14, 0x2F, 0x2F}, 0),
            R({0x00, 0x12, 0x2F, 0x2F}, 0),
            R({0x00, 0x09, 0x00, 0x40}, 1),
            R({0x02, 0x00, 0x2F, 0x2F}, 0),
            R({0x04, 0x00, 0x2F, 0x2F}, 0),
            R({0x01, 0x00, 0x2F, 0x2F}, 0),
            R({0x00, 0x80, 0x2F, 0x2F}, 0),
            R({0x00, 0x20, 0x2F, 0x2F}, 0),
            R({0x00, 0x40, 0x2F, 0x2F}, 0),
        },
    .stops = kTcstdStops,
    .stopDefault = R({0x00, 0x00, 0x00, 0x00}),
    .aux = kTcstdAux,
};

// The rows carry no state and the table has no stop rules, so Stop sends stopDefault whatever ran
// before.
constexpr ProtocolTable kPicaso{
    .layout = kPelcoDLayout,
    .ops =
        {
            R({0x00, 0x02, 0x30, 0x30}),
            R({0x00, 0x10, 0x30, 0x30}),
            R({0x00, 0x04, 0x30, 0x30}),
            R({0x00, 0x08, 0x30, 0x30}),
            R({0x00, 0x06, 0x30, 0x30}),
            R({0x00, 0x0A, 0x30, 0x30}),
            R({0x00, 0x14, 0x30, 0x30}),
            R({0x00, 0x18, 0x30, 0x30}),
            R({0x00, 0x03, 0x00, 0x05}),
            R({0x02, 0x00, 0x30, 0x30}),
            R({0x04, 0x00, 0x30, 0x30}),
            R({0x00, 0x80, 0x30, 0x30}),
            R({0x01, 0x00, 0x30, 0x30}),
            R({0x00, 0x20, 0x30, 0x30}),
            R({0x00, 0x40, 0x30, 0x30}),
        },
    .stopDefault = R({0x00, 0x00, 0x00, 0x00}),
};

class CKonlanD : public KonlanKeys<CPelcoD, true> {};

class CTcstdY10D : public TableProtocol {
public:
    CTcstdY10D() : TableProtocol(kTcstdY10D) {}
};

class CPicaso : public TableProtocol {
public:
    CPicaso() : TableProtocol(kPicaso) {}
};

} // namespace

CPelcoD::CPelcoD(int variantNumber) : PelcoFamily(kPelcoD, variantNumber) {}

// Apply calls this after Patch and before Send, so the OR lands on the row just written. A command
// 1 of 0x02 goes out as 0x8A.
void CPelcoD::Adjust(Op op) {
    // Variant 2 sets bits 88 in command 1 of moves and lens commands.
    if (variant == 2 && isMotion(op) && op != Op::AutoScan)
        frame[2] |= 0x88;
}

void CPelcoD::AutoScan() {
    // Only variants 3 and 4 mark the scan, so their next Stop sends a scan-ending frame instead of
    // the plain stop.
    if (variant == 3 || variant == 4)
        scanPending = true;
    Apply(Op::AutoScan, kPelcoDScan[variant]);
}

void CPelcoD::Stop() {
    // Stop writes the frame directly and does not go through a table row. In variant 2, command 1
    // keeps 0x08 even when stopped.
    frame[2] = variant == 2 ? 0x08 : 0x00;
    frame[3] = frame[4] = frame[5] = 0x00;
    // Variant 3 sends 0x1D once after a scan and clears the flag. Variant 4 leaves scanPending
    // set, so each later stop repeats the preset call.
    if (variant == 3 && scanPending) {
        frame[2] = 0x1D;
        scanPending = false;
    } else if (variant == 4 && scanPending) {
        frame[3] = 0x07; // go to preset 96
        frame[5] = 0x60;
    }
    Send();
}

void CPelcoD::Extended(int code) {
    if (StepSpeed(code, 55, 63))
        return;
    // 'e' gives 101*16-72 = 1544, whose low byte is 8. Tilt keys 'o' to 's' land on the same five
    // values: 'o' gives 111*16+24 = 1800, low byte 8.
    if (code >= 'e' && code <= 'i')
        panSpeed = static_cast<std::uint8_t>(code * 16 - 72); // 8, 24, 40, 56, 72
    else if (code >= 'o' && code <= 's')
        tiltSpeed = static_cast<std::uint8_t>(code * 16 + 24);
    else
        RunExtended(code);
}

ProtocolPtr NewPelcoD(int variant) {
    return std::make_unique<Instance<CPelcoD>>(variant);
}
ProtocolPtr NewKonlanD() {
    return std::make_unique<Instance<CKonlanD>>();
}
ProtocolPtr NewTcstdY10D() {
    return std::make_unique<Instance<CTcstdY10D>>();
}
ProtocolPtr NewPicaso() {
    return std::make_unique<Instance<CPicaso>>();
}

} // namespace gyrolo
