// ASCII-address protocols and the SE600 envelope: CKalatal, CSe300SharpEyes, CSe600HY, CSe600PelcoD,
// CSe600SharpEyes.
#include "factories.h"
#include "pelco.h"

namespace gyrolo {
namespace {

// CKalatal: three command characters, the address as three digits, "~".
constexpr StopRule kKalatalStops[] = {
    {0, R({0x31, 0x35, 0x75})},  {1, R({0x31, 0x35, 0x64})},  {2, R({0x31, 0x35, 0x6C})},
    {3, R({0x31, 0x35, 0x72})},  {11, R({0x30, 0x30, 0x6E})}, {12, R({0x30, 0x30, 0x66})},
    {13, R({0x30, 0x30, 0x69})}, {14, R({0x30, 0x30, 0x6F})},
};
constexpr ProtocolTable kKalatal{
    .layout = {.fixed = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E},
               .frameLength = 7,
               .markerPos = 6,
               .addressPos = 8,
               .at = 0,
               .address = {AddressCode::Digits, 3}},
    .ops =
        {
            R({0x31, 0x35, 0x55}, 0),
            R({0x31, 0x35, 0x44}, 1),
            R({0x31, 0x35, 0x4C}, 2),
            R({0x31, 0x35, 0x52}, 3),
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x30, 0x30, 0x4E}, 11),
            R({0x30, 0x30, 0x46}, 12),
            R({0x30, 0x30, 0x49}, 13),
            R({0x30, 0x30, 0x4F}, 14),
        },
    .stops = kKalatalStops,
    .stopDefault = R({KEEP}), // no pending command: the previous characters again
    .stateAfterStop = kNoCommand,
    .initialState = kNoCommand,
};

// SharpEyes command bytes, shared by CSe300SharpEyes and CSe600SharpEyes.
constexpr std::array<Row, 22> kSharpEyesOps{
    R({0x55}, 0), R({0x44}, 1), R({0x4C}, 2), R({0x52}, 3), NONE,         NONE,         NONE,        NONE,
    R({0x05}, 4), R({0x0A}, 5), R({0x0B}, 5), R({0x4E}, 5), R({0x46}, 5), R({0x4F}, 5), R({0x49}, 5)};
constexpr StopRule kSharpEyesStops[] = {{0, R({0x11})}, {1, R({0x11})}, {2, R({0x13})},
                                        {3, R({0x13})}, {4, R({0x13})}, {5, R({0x16})}};
constexpr std::array<AuxRows, 4> kSharpEyesAux{
    {{R({0x1D}), R({0x0D})}, {R({0x1E}), R({0x0E})}, {R({0x1F}), R({0x0F})}, {R({0x1C}), R({0x0C})}}};

constexpr ProtocolTable kSe300SharpEyes{
    .layout = {.fixed = {0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x7E},
               .frameLength = 7,
               .markerPos = 6,
               .addressPos = 8,
               .address = {AddressCode::Digits, 3}},
    .ops = kSharpEyesOps,
    .stops = kSharpEyesStops,
    .aux = kSharpEyesAux,
    .initialState = kNoCommand,
};

// SE600 envelope: "Z", bytes after byte 1, ":", type byte, the wrapped frame, sum of all preceding bytes.
constexpr ProtocolTable kSe600SharpEyes{
    .layout = {.fixed = {0x5A, 0x0A, 0x3A, 0x8B, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x7E},
               .frameLength = 12,
               .markerPos = 10,
               .addressPos = 16,
               .at = 6,
               .address = {AddressCode::Digits, 7},
               .checks = {{{Check::Sum, 0, 10, 11}}}},
    .ops = kSharpEyesOps,
    .stops = kSharpEyesStops,
    .aux = kSharpEyesAux,
    .initialState = kNoCommand,
};

// CSe600HY wraps the HY frame: A5, address, command, 00, sum of bytes 4 to 7. The state is the last move or
// lens command.
constexpr ProtocolTable kSe600HY{
    .layout = {.fixed = {0x5A, 0x08, 0x3A, 0x8B, 0xA5},
               .frameLength = 10,
               .markerPos = 4,
               .addressPos = 5,
               .at = 6,
               .address = {AddressCode::Raw, 5},
               .checks = {{{Check::Sum, 4, 7, 8}, {Check::Sum, 0, 8, 9}}}},
    .ops =
        {
            R({0x02}, 0x02),
            R({0x03}, 0x03),
            R({0x04}, 0x04),
            R({0x05}, 0x05),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x0C}, 0x0C),
            R({0x0B}, 0x0B),
            R({0x0A}, 0x0A),
            R({0x09}, 0x09),
            R({0x08}, 0x08),
            R({0x06}, 0x06),
            R({0x07}, 0x07),
        },
    .aux = {{{R({0x2E}), R({0x0E})}, {R({0x2D}), R({0x0D})}, {R({0x21}), R({0x01})}, {R({0x2F}), R({0x0F})}}},
};

// CSe600PelcoD wraps FF, address, command 1, command 2, data 1, data 2, 00. State: 0 after AutoScan, else 1.
constexpr StopRule kSe600PelcoDStops[] = {{0, R({0x00, 0x03, 0x00, 0x02})}};
constexpr ProtocolTable kSe600PelcoD{
    .layout = {.fixed = {0x5A, 0x0A, 0x3A, 0x8B, 0xFF},
               .frameLength = 12,
               .markerPos = 4,
               .addressPos = 5,
               .at = 6,
               .address = {AddressCode::Raw, 5},
               .checks = {{{Check::Sum, 0, 10, 11}}}},
    .ops =
        {
            R({0x00, 0x08, PAN, TILT}, 1),
            R({0x00, 0x10, PAN, TILT}, 1),
            R({0x00, 0x04, PAN, TILT}, 1),
            R({0x00, 0x02, PAN, TILT}, 1),
            R({0x00, 0x0C, PAN, TILT}, 1),
            R({0x00, 0x0A, PAN, TILT}, 1),
            R({0x00, 0x14, PAN, TILT}, 1),
            R({0x00, 0x12, PAN, TILT}, 1),
            R({0x00, 0x03, 0x00, 0x01}, 0),
            R({0x02, 0x00, PAN, TILT}, 1),
            R({0x04, 0x00, PAN, TILT}, 1),
            R({0x00, 0x80, PAN, TILT}, 1),
            R({0x10, 0x00, PAN, TILT}, 1),
            R({0x00, 0x20, PAN, TILT}, 1),
            R({0x40, 0x00, PAN, TILT}, 1),
        },
    .stops = kSe600PelcoDStops,
    .stopDefault = R({0x00, 0x00, 0x00, 0x00}),
    .aux = kPelcoAux,
    .initialState = 1,
    .pan = 0x30,
    .tilt = 0x30,
};

class CKalatal : public TableProtocol {
public:
    CKalatal() : TableProtocol(kKalatal) {}
};

class CSe300SharpEyes : public TableProtocol {
public:
    CSe300SharpEyes() : TableProtocol(kSe300SharpEyes) {}
};

// The SE600 classes take their type byte from the protocol table of the exports.
class CSe600SharpEyes : public TableProtocol {
public:
    explicit CSe600SharpEyes(std::uint8_t type) : TableProtocol(kSe600SharpEyes) { frame[3] = type; }
};

class CSe600PelcoD : public TableProtocol {
public:
    explicit CSe600PelcoD(std::uint8_t type) : TableProtocol(kSe600PelcoD) { frame[3] = type; }
};

// Stop sends the HY stop code: the command byte plus 20. After an auxiliary output it is the stop code of the
// last move or lens command, so that Stop does not switch the output.
class CSe600HY : public TableProtocol {
public:
    explicit CSe600HY(std::uint8_t type) : TableProtocol(kSe600HY) { frame[3] = type; }

    void Stop() override {
        frame[6] = static_cast<std::uint8_t>((auxSent ? state : frame[6]) + 0x20);
        auxSent = false;
        Send();
    }
    void Extended(int code) override {
        if (RunExtended(code))
            auxSent = true;
    }

protected:
    void Adjust(Op op) override {
        if (isMotion(op))
            auxSent = false;
    }

private:
    bool auxSent = false;
};

} // namespace

ProtocolPtr NewKalatal() {
    return std::make_unique<Instance<CKalatal>>();
}
ProtocolPtr NewSe300SharpEyes() {
    return std::make_unique<Instance<CSe300SharpEyes>>();
}
ProtocolPtr NewSe600HY(std::uint8_t type) {
    return std::make_unique<Instance<CSe600HY>>(type);
}
ProtocolPtr NewSe600PelcoD(std::uint8_t type) {
    return std::make_unique<Instance<CSe600PelcoD>>(type);
}
ProtocolPtr NewSe600SharpEyes(std::uint8_t type) {
    return std::make_unique<Instance<CSe600SharpEyes>>(type);
}

} // namespace gyrolo
