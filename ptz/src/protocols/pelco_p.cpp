// Pelco-P layout protocols: CPelcoP, CKonlanP, CTcstdY10P.
#include "factories.h"
#include "pelco.h"

namespace gyrolo {
namespace {

// 0xA0 sits at byte 0 and 0xAF at byte 6; rows fill the zero bytes between them.
constexpr std::array<std::uint8_t, 16> kPelcoPFrame{0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAF};

// No checks are set here because CPelcoP::Checks picks them by variant. The address is stored
// minus one, so address 1 goes out as 0, and address 0 also goes out as 0.
constexpr ProtocolTable kPelcoP{
    .layout = {.fixed = kPelcoPFrame, .frameLength = 8, .address = {AddressCode::MinusOne, 1}},
    .ops = pelcoOps({{0x04, 0x00}, {0x08, 0x00}, {0x02, 0x00}, {0x01, 0x00}, {0x00, 0x20}, {0x00, 0x40}}),
    .stopDefault = R({0x00, 0x00, 0x00, 0x00}),
    .aux = kPelcoAux,
    .otherCodes = kPelcoOtherCodes,
    .pan = 0x20,
    .tilt = 0x30,
};

// AutoScan chooses one row per variant, 0 to 5.
constexpr Row kPelcoPScan[] = {
    R({0x00, 0x09, 0x00, 0x20}), R({0x00, 0x09, 0x00, 0x20}), R({0x00, 0x09, 0x00, 0x20}),
    R({0x00, 0x1B, 0x00, 0x00}), R({0x20, 0x00, 0x00, 0x00}), R({0x20, 0x00, 0x00, 0x00}),
};

// Check byte by variant.
constexpr std::array<Checksum, 2> kPelcoPChecks[] = {
    {{{Check::Xor, 1, 5, 7}}}, {{{Check::Xor, 2, 5, 7, 0x0F}}}, {{{Check::Xor, 0, 6, 7}}},
    {{{Check::Xor, 0, 6, 7}}}, {{{Check::Xor, 1, 5, 7}}},       {{{Check::Sum, 1, 5, 7}}},
};

// PAN and TILT entries take the current speed fields at each send, so a plain tilt row carries 0
// in its pan byte. Both speeds start at 0x2F.
constexpr ProtocolTable kTcstdY10P{
    .layout = {.fixed = kPelcoPFrame, .frameLength = 8, .checks = {{{Check::Xor, 0, 6, 7}}}},
    .ops =
        {
            R({0x00, 0x08, 0x00, TILT}, 0),
            R({0x00, 0x10, 0x00, TILT}, 0),
            R({0x00, 0x04, PAN, 0x00}, 0),
            R({0x00, 0x02, PAN, 0x00}, 0),
            R({0x00, 0x0C, PAN, TILT}, 0),
            R({0x00, 0x0A, PAN, TILT}, 0),
            R({0x00, 0x14, PAN, TILT}, 0),
            R({0x00, 0x12, PAN, TILT}, 0),
            R({0x00, 0x09, 0x00, 0x40}, 1),
            R({0x04, 0x00, PAN, TILT}, 0),
            R({0x08, 0x00, PAN, TILT}, 0),
            R({0x02, 0x00, PAN, TILT}, 0),
            R({0x01, 0x00, PAN, TILT}, 0),
            R({0x00, 0x40, PAN, TILT}, 0),
            R({0x00, 0x20, PAN, TILT}, 0),
        },
    .stops = kTcstdStops,
    .stopDefault = R({0x00, 0x00, 0x00, 0x00}),
    .aux = kTcstdAux,
    .pan = 0x2F,
    .tilt = 0x2F,
};

class CKonlanP : public KonlanKeys<CPelcoP, false> {};

class CTcstdY10P : public TableProtocol {
public:
    CTcstdY10P() : TableProtocol(kTcstdY10P) {}
};

} // namespace

CPelcoP::CPelcoP(int variantNumber) : PelcoFamily(kPelcoP, variantNumber) {}

// The check list depends on the variant. Most variants XOR a byte range into byte 7, variant 1
// also XORs the result with 0x0F, and variant 5 uses a sum instead.
std::span<const Checksum> CPelcoP::Checks() const {
    return kPelcoPChecks[variant];
}

void CPelcoP::AutoScan() {
    // Every variant marks the scan, but only variant 3's Stop acts on the mark.
    scanPending = true;
    Apply(Op::AutoScan, kPelcoPScan[variant]);
}

void CPelcoP::Stop() {
    // In variant 3 after a scan, the stop carries 0x1D in byte 3 once. Otherwise all four command
    // and data bytes are zero.
    frame[2] = frame[3] = frame[4] = frame[5] = 0x00;
    if (variant == 3 && scanPending) {
        frame[3] = 0x1D;
        scanPending = false;
    }
    Send();
}

void CPelcoP::Extended(int code) {
    if (StepSpeed(code, 0xF0, 0xFF))
        return;
    if (code >= 'e' && code <= 'i')
        panSpeed = static_cast<std::uint8_t>((code * 36 & 0xFF) - 16); // 36, 72, 108, 144, 180
    else if (code >= 'o' && code <= 's')
        tiltSpeed = static_cast<std::uint8_t>((code * 36 & 0xFF) - 120);
    else
        RunExtended(code);
}

ProtocolPtr NewPelcoP(int variant) {
    return std::make_unique<Instance<CPelcoP>>(variant);
}
ProtocolPtr NewKonlanP() {
    return std::make_unique<Instance<CKonlanP>>();
}
ProtocolPtr NewTcstdY10P() {
    return std::make_unique<Instance<CTcstdY10P>>();
}

} // namespace gyrolo
