// SYYT, Wisdom, W110-PTZ, KONY and Panasonic protocols.
#include "factories.h"
#include "table_protocol.h"

namespace gyrolo {
namespace {

// CSyyt: A0 A0 A0 A0 00 00 10 00 00 00, address, command, XOR of bytes 4 to 11, FE EE EE.
// State (lastCommand): the operation's number, 15 none.
constexpr StopRule kSyytStops[] = {
    {0, R({0x93})},  {1, R({0x93})},  {2, R({0x97})},  {3, R({0x97})},  {4, R({0xA8})},
    {5, R({0xA8})},  {6, R({0xA8})},  {7, R({0xA8})},  {9, R({0x87})},  {10, R({0x87})},
    {11, R({0x8F})}, {12, R({0x8F})}, {13, R({0x8B})}, {14, R({0x8B})},
};
// Byte 10 holds the address and byte 11 the command; the XOR of bytes 4 to 11 lands in byte 12.
// For example, address 01 and command 92 give 10 ^ 01 ^ 92 = 83, the other bytes being 00. The
// stop rules pair up states: 0 and 1 send 93, and 4 to 7 send A8. State 8, left by the 9B row, has
// no rule. Extended codes not in the table use otherCodes, command 00.
constexpr ProtocolTable kSyyt{
    .layout = {.fixed = {0xA0, 0xA0, 0xA0, 0xA0, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE,
                         0xEE, 0xEE},
               .frameLength = 16,
               .addressPos = 10,
               .at = 11,
               .address = {AddressCode::Raw, 10},
               .checks = {{{Check::Xor, 4, 11, 12}}}},
    .ops = {R({0x92}, 0), R({0x94}, 1), R({0x96}, 2), R({0x98}, 3), R({0xA4}, 4), R({0xA6}, 5), R({0xA5}, 6),
            R({0xA7}, 7), R({0x9B}, 8), R({0x86}, 9), R({0x88}, 10), R({0x90}, 11), R({0x8E}, 12),
            R({0x8C}, 13), R({0x8E}, 14)},
    .stops = kSyytStops,
    .stateAfterStop = kNoCommand,
    .aux = {{{R({0xA1}), R({0xA0})}, {R({0xA3}), R({0xA2})}, {R({0xA5}), R({0xA4})}, {R({0xA7}), R({0xA6})}}},
    .otherCodes = R({0x00}),
    .initialState = kNoCommand,
};

// CWisdom: AA 55 6F 00, address, command, parameter, 00, 01, check by variant. The state is the last move or
// lens command (0: none).
constexpr std::uint8_t kDefaultParameter = 0x2F;
// One check list per variant, which Checks picks with kWisdomChecks[variant], so only variants 0
// and 1 are valid. Each mask has one bit per byte position, and those bytes are summed into byte
// 9. For example, variant 1 adds bytes 0, 1, 2 and 6; with the default parameter that is AA + 55 +
// 6F + 2F = 19D.
constexpr std::array<Checksum, 2> kWisdomChecks[] = {
    {{{.kind = Check::SumOf, .at = 9, .mask = 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8}}},
    {{{.kind = Check::SumOf, .at = 9, .mask = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 6}}},
};
// Each move and lens row leaves its own command byte as the state, and CWisdom::Stop turns that
// into the stop code, so the table has no stop rules. The preset rows write the number over the
// parameter in byte 6, whose default is 2F, and CWisdom then restores it.
constexpr ProtocolTable kWisdom{
    .layout = {.fixed = {0xAA, 0x55, 0x6F, 0x00, 0x00, 0x00, kDefaultParameter, 0x00, 0x01},
               .frameLength = 10,
               .markerPos = 8,
               .addressPos = 4,
               .at = 5,
               .address = {AddressCode::Raw, 4}},
    .ops =
        {
            R({0x1C}, 0x1C), R({0x1E}, 0x1E),
            R({0x20}, 0x20), R({0x22}, 0x22),
            R({0x30}, 0x30), R({0x32}, 0x32),
            R({0x36}, 0x36), R({0x34}, 0x34),
            R({0x24}, 0x24), R({0x10}, 0x10),
            R({0x12}, 0x12), R({0x14}, 0x14),
            R({0x16}, 0x16), R({0x18}, 0x18),
            R({0x1A}, 0x1A), NONE,
            R({0x02, PRE}),  NONE,
            R({0x01, PRE}),
        },
    .aux = {{{R({0x29}), R({0x28})}, {R({0x2F}), R({0x2E})}, {R({0x2B}), R({0x2A})}, {R({0x2D}), R({0x2C})}}},
};

// CW110Ptz: "*", 06, address, 00, "1", command 1, command 2, sum of bytes 0 to 6.
constexpr ProtocolTable kW110Ptz{
    .layout = {.fixed = {0x2A, 0x06, 0x00, 0x00, 0x31},
               .frameLength = 8,
               .addressPos = 2,
               .at = 5,
               .address = {AddressCode::Raw, 2},
               .checks = {{{Check::Sum, 0, 6, 7}}}},
    .ops =
        {
            R({0x01, 0x00}),
            R({0x02, 0x00}),
            R({0x04, 0x00}),
            R({0x08, 0x00}),
            R({0x05, 0x00}),
            R({0x09, 0x00}),
            R({0x06, 0x00}),
            R({0x0A, 0x00}),
            R({0x10, 0x00}),
            R({0x00, 0x01}),
            R({0x00, 0x0E}),
            R({0x00, 0x07}),
            R({0x00, 0x08}),
            R({0x00, 0x0D}),
            R({0x00, 0x02}),
        },
    .stopDefault = R({0x00, 0x00}),
    .aux = {{{R({0x00, 0x00}), R({0x40, 0x00})},
             {R({0x00, 0x00}), R({0x20, 0x00})},
             {R({0x00, 0x02}), R({0x40, 0x02})},
             {R({0x00, 0x02}), R({0x20, 0x02})}}},
};

// KONY: address, "w", command character (CKonyM800CI adds the sum of bytes 0 to 2).
// State (lastCommand): 1 after AutoScan, 0 after a move or lens command.
constexpr std::array<Row, 22> kKonyOps{R({0x31}, 0), R({0x32}, 0), R({0x33}, 0), R({0x34}, 0), NONE,
                                       NONE,         NONE,         NONE,         R({0x46}, 1), R({0x35}, 0),
                                       R({0x36}, 0), R({0x39}, 0), R({0x41}, 0), R({0x37}, 0), R({0x38}, 0)};
// Only state 1, left by the 46 row, has its own stop code 47; every other state stops with 50.
constexpr StopRule kKonyStops[] = {{1, R({0x47})}};
constexpr std::array<AuxRows, 4> kKonyAux{
    {{R({0x4B}), R({0x4A})}, {R({0x49}), R({0x48})}, {R({0x45}), R({0x44})}, {R({0x43}), R({0x42})}}};

// For example, address 01 and command character 31 give 01 + 77 + 31 = A9 in byte 3.
constexpr ProtocolTable kKonyM800CI{
    .layout = {.fixed = {0x00, 0x77},
               .frameLength = 4,
               .markerPos = 1,
               .addressPos = 0,
               .address = {AddressCode::Raw, 0},
               .checks = {{{Check::Sum, 0, 2, 3}}}},
    .ops = kKonyOps,
    .stops = kKonyStops,
    .stopDefault = R({0x50}),
    .aux = kKonyAux,
};

// Same rows, stops and aux as kKonyM800CI, but the frame ends after the command character and
// carries no check.
constexpr ProtocolTable kKonyTmCia{
    .layout = {.fixed = {0x00, 0x77},
               .frameLength = 3,
               .markerPos = 1,
               .addressPos = 0,
               .address = {AddressCode::Raw, 0}},
    .ops = kKonyOps,
    .stops = kKonyStops,
    .stopDefault = R({0x50}),
    .aux = kKonyAux,
};

// CPanasonicNew: address, BF, three command bytes. State (motionState): 0 move or lens, 1 auto scan, 2
// stopped.
constexpr StopRule kPanasonicStops[] = {{0, R({0x31, 0x00, 0x0F})}, {1, R({0x20, 0x00, 0x20})}};
// Move and lens rows leave state 0, the 60 00 60 row leaves 1, and Stop sets 2, which is also the
// starting state. State 2 has neither a rule nor a stopDefault. The last two aux pairs reuse
// command 60 and change only the last byte.
constexpr ProtocolTable kPanasonicNew{
    .layout = {.fixed = {0x00, 0xBF},
               .frameLength = 5,
               .markerPos = 1,
               .addressPos = 0,
               .address = {AddressCode::Raw, 0}},
    .ops =
        {
            R({0x50, 0x07, 0x69}, 0),
            R({0x51, 0x07, 0x68}, 0),
            R({0x52, 0x07, 0x67}, 0),
            R({0x53, 0x07, 0x66}, 0),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x60, 0x00, 0x60}, 1),
            R({0x08, 0x00, 0x38}, 0),
            R({0x09, 0x00, 0x37}, 0),
            R({0x0A, 0x00, 0x36}, 0),
            R({0x0B, 0x00, 0x35}, 0),
            R({0x0D, 0x00, 0x33}, 0),
            R({0x0C, 0x00, 0x34}, 0),
        },
    .stops = kPanasonicStops,
    .stateAfterStop = 2,
    .aux = {{{R({0x1C, 0x00, 0x24}), R({0x1D, 0x00, 0x23})},
             {R({0x1F, 0x00, 0x21}), R({0x1E, 0x00, 0x22})},
             {R({0x60, 0x00, 0x21}), R({0x60, 0x00, 0x22})},
             {R({0x60, 0x00, 0x23}), R({0x60, 0x00, 0x24})}}},
    .initialState = 2,
};

class CSyyt : public TableProtocol {
public:
    CSyyt() : TableProtocol(kSyyt) {}
};

// Stop sends the stop code of the last move or lens command c, which is c + 1; with none it sends nothing.
// The preset parameter returns to its default after the preset frame.
class CWisdom : public TableProtocol {
public:
    // The variant is stored unchecked and later indexes kWisdomChecks.
    explicit CWisdom(int variantNumber) : TableProtocol(kWisdom), variant(variantNumber) {}

    // For example, after the 30 row the state is 30, so Stop writes 31 into command byte 5 and
    // sends the frame.
    void Stop() override {
        if (state == 0)
            return;
        frame[5] = static_cast<std::uint8_t>(state + 1);
        Send();
    }
    // The base call sends the frame with the preset number in byte 6 first. Restoring 2F
    // afterwards keeps the number out of later frames. ClearPreset has no such override.
    void SetPreset(int n) override {
        TableProtocol::SetPreset(n);
        frame[6] = kDefaultParameter;
    }
    void GotoPreset(int n) override {
        TableProtocol::GotoPreset(n);
        frame[6] = kDefaultParameter;
    }

protected:
    // Returns this object's check list in place of the table's, which lists none.
    std::span<const Checksum> Checks() const override { return kWisdomChecks[variant]; }

private:
    int variant;
};

class CW110Ptz : public TableProtocol {
public:
    CW110Ptz() : TableProtocol(kW110Ptz) {}
};

class CKonyM800CI : public TableProtocol {
public:
    CKonyM800CI() : TableProtocol(kKonyM800CI) {}
};

class CKonyTmCia : public TableProtocol {
public:
    CKonyTmCia() : TableProtocol(kKonyTmCia) {}
};

class CPanasonicNew : public TableProtocol {
public:
    CPanasonicNew() : TableProtocol(kPanasonicNew) {}
};

} // namespace

// Each call builds a new object; NewWisdom passes its variant on unchecked.
ProtocolPtr NewSyyt() {
    return std::make_unique<Instance<CSyyt>>();
}
ProtocolPtr NewWisdom(int variant) {
    return std::make_unique<Instance<CWisdom>>(variant);
}
ProtocolPtr NewW110Ptz() {
    return std::make_unique<Instance<CW110Ptz>>();
}
ProtocolPtr NewKonyM800CI() {
    return std::make_unique<Instance<CKonyM800CI>>();
}
ProtocolPtr NewKonyTmCia() {
    return std::make_unique<Instance<CKonyTmCia>>();
}
ProtocolPtr NewPanasonicNew() {
    return std::make_unique<Instance<CPanasonicNew>>();
}

} // namespace gyrolo
