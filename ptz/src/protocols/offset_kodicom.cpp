// Offset-address, complement and Kodicom protocols: CPico2000, CVicon, CXenon, CKodicomRX, CKodicomKRE,
// CDemoSpeed, CSamsung.
#include "factories.h"
#include "table_protocol.h"

namespace gyrolo {
namespace {

// CPico2000: 80, address + 10, three command bytes, 00.
constexpr ProtocolTable kPico2000{
    .layout = {.fixed = {0x80}, .frameLength = 6, .address = {AddressCode::Plus10, 1}},
    .ops =
        {
            R({0x10, 0x00, 0x0A}),
            R({0x08, 0x00, 0x0A}),
            R({0x40, 0x00, 0x0A}),
            R({0x20, 0x00, 0x0A}),
            R({0x50, 0x00, 0x0A}),
            R({0x30, 0x00, 0x0A}),
            R({0x48, 0x00, 0x0A}),
            R({0x28, 0x00, 0x0A}),
            R({0x04, 0x00, 0x00}),
            R({0x00, 0x02, 0x0A}),
            R({0x00, 0x04, 0x0A}),
            R({0x00, 0x10, 0x0A}),
            R({0x00, 0x08, 0x0A}),
            R({0x00, 0x20, 0x0A}),
            R({0x00, 0x40, 0x0A}),
        },
    .stopDefault = R({0x00, 0x00, 0x0A}),
};

// CVicon: 80, address + 10, four command bytes.
constexpr ProtocolTable kVicon{
    .layout = {.fixed = {0x80}, .frameLength = 6, .addressPos = 8, .address = {AddressCode::Plus10, 1}},
    .ops =
        {
            R({0x10, 0x00, 0x0A, 0x00}),
            R({0x08, 0x00, 0x0A, 0x00}),
            R({0x40, 0x00, 0x0A, 0x00}),
            R({0x20, 0x00, 0x0A, 0x00}),
            R({0x50, 0x00, 0x0A, 0x00}),
            R({0x30, 0x00, 0x0A, 0x00}),
            R({0x48, 0x00, 0x0A, 0x00}),
            R({0x28, 0x00, 0x0A, 0x00}),
            R({0x04, 0x00, 0x00, 0x00}),
            R({0x00, 0x04, 0x0A, 0x00}),
            R({0x00, 0x02, 0x0A, 0x00}),
            R({0x00, 0x10, 0x0A, 0x00}),
            R({0x00, 0x08, 0x0A, 0x00}),
            R({0x00, 0x20, 0x0A, 0x00}),
            R({0x00, 0x40, 0x0A, 0x00}),
        },
    .stopDefault = R({0x00, 0x00, 0x0A, 0x00}),
    .aux = {{{R({0x00, 0x30, 0x0A, 0x00}), R({0x00, 0x00, 0x0A, 0x00})},
             {R({0x01, 0x30, 0x0A, 0x00}), R({0x01, 0x00, 0x0A, 0x00})},
             {R({0x02, 0x30, 0x0A, 0x00}), R({0x02, 0x00, 0x0A, 0x00})},
             {R({0x03, 0x30, 0x0A, 0x00}), R({0x03, 0x00, 0x0A, 0x00})}}},
    .otherCodes = R({0x00, 0x00, 0x0A, 0x00}), // the Stop frame
};

// CXenon: 03, X, ~X, command, ~command, data, ~data, 00, FF, 02 with X = address + 40.
// State: 0 after a move, 1 after a lens command, 2 none.
constexpr StopRule kXenonStops[] = {{0, R({0x21, 0xDE, 0x80, 0x7F})}, {1, R({0x22, 0xDD, 0x00, 0xFF})}};
// Each byte pair in the rows is a value and its complement, e.g. 21 and DE or 81 and 7E, both
// summing to FF. Every state-0 row's data byte has 80 set (81, 88, 84, 82, 90), and the state-0
// stop keeps just 80; the state-1 stop sends data 00. The aux pairs use command 30 CF with data
// counting down from 88 to 81, each next to its complement.
constexpr ProtocolTable kXenon{
    .layout = {.fixed = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x02},
               .frameLength = 10,
               .addressPos = 11,
               .at = 3,
               .address = {AddressCode::Xenon, 1}},
    .ops =
        {
            R({0x21, 0xDE, 0x81, 0x7E}, 0),
            R({0x21, 0xDE, 0x88, 0x77}, 0),
            R({0x21, 0xDE, 0x84, 0x7B}, 0),
            R({0x21, 0xDE, 0x82, 0x7D}, 0),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x21, 0xDE, 0x90, 0x6F}, 0),
            R({0x22, 0xDD, 0xC2, 0x3D}, 1),
            R({0x22, 0xDD, 0xE0, 0x1F}, 1),
            R({0x22, 0xDD, 0xD0, 0x2F}, 1),
            R({0x22, 0xDD, 0xC4, 0x3B}, 1),
            R({0x22, 0xDD, 0xC8, 0x37}, 1),
            R({0x22, 0xDD, 0xC1, 0x3E}, 1),
        },
    .stops = kXenonStops,
    .stateAfterStop = 2,
    .aux = {{{R({0x30, 0xCF, 0x88, 0x77}), R({0x30, 0xCF, 0x87, 0x78})},
             {R({0x30, 0xCF, 0x86, 0x79}), R({0x30, 0xCF, 0x85, 0x7A})},
             {R({0x30, 0xCF, 0x84, 0x7B}), R({0x30, 0xCF, 0x83, 0x7C})},
             {R({0x30, 0xCF, 0x82, 0x7D}), R({0x30, 0xCF, 0x81, 0x7E})}}},
    .otherCodes = R({0x30, 0xCF, 0x00, 0x00}),
    .initialState = 2,
};

// Kodicom: F5, 20, 00, address, command, 00, parameter, 16-bit sum of bytes 0 to 6.
constexpr FrameLayout kKodicomLayout{.fixed = {0xF5, 0x20},
                                     .frameLength = 9,
                                     .addressPos = 10,
                                     .at = 4,
                                     .address = {AddressCode::Raw, 3},
                                     .checks = {{{Check::Sum16, 0, 6, 7}}}};

// Only the state-8 row has its own stop: command 09 with parameter 02, where the row itself sent
// parameter 08. Every other state falls to the default, command 00 with parameter 0A.
constexpr StopRule kKodicomRXStops[] = {{8, R({0x09, KEEP, 0x02})}};
// Each row's state is its own row index. Rows 9 and 11 share command 07, and rows 10 and 12 share
// 08, so only their states tell them apart.
constexpr ProtocolTable kKodicomRX{
    .layout = kKodicomLayout,
    .ops =
        {
            R({0x01, KEEP, 0x0A}, 0),
            R({0x02, KEEP, 0x0A}, 1),
            R({0x03, KEEP, 0x0A}, 2),
            R({0x04, KEEP, 0x0A}, 3),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x09, KEEP, 0x08}, 8),
            R({0x07, KEEP, 0x0A}, 9),
            R({0x08, KEEP, 0x0A}, 10),
            R({0x07, KEEP, 0x0A}, 11),
            R({0x08, KEEP, 0x0A}, 12),
            R({0x05, KEEP, 0x0A}, 13),
            R({0x06, KEEP, 0x0A}, 14),
        },
    .stops = kKodicomRXStops,
    .stopDefault = R({0x00, KEEP, 0x0A}),
    .stateAfterStop = kNoCommand,
    .initialState = kNoCommand,
};

// The zoom stops carry the other direction's code; iris commands and none keep the command byte.
constexpr StopRule kKodicomKREStops[] = {
    {0, R({0x01, KEEP, 0x00})},  {1, R({0x02, KEEP, 0x00})},  {2, R({0x03, KEEP, 0x00})},
    {3, R({0x04, KEEP, 0x00})},  {8, R({0x09, KEEP, 0x00})},  {11, R({0x07, KEEP, 0x00})},
    {12, R({0x08, KEEP, 0x00})}, {13, R({0x06, KEEP, 0x00})}, {14, R({0x05, KEEP, 0x00})},
};
// Rows send parameter C8, except row 8, which sends 08. States 9 and 10 have no rule and take the
// default, which clears only the parameter. The four aux pairs all use command 09, with parameters
// 01/00, 03/02, 05/04 and 07/06. Codes without a row keep the command's parameter too.
constexpr ProtocolTable kKodicomKRE{
    .layout = kKodicomLayout,
    .ops =
        {
            R({0x01, KEEP, 0xC8}, 0),
            R({0x02, KEEP, 0xC8}, 1),
            R({0x03, KEEP, 0xC8}, 2),
            R({0x04, KEEP, 0xC8}, 3),
            NONE,
            NONE,
            NONE,
            NONE,
            R({0x09, KEEP, 0x08}, 8),
            R({0x07, KEEP, 0xC8}, 9),
            R({0x08, KEEP, 0xC8}, 10),
            R({0x07, KEEP, 0xC8}, 11),
            R({0x08, KEEP, 0xC8}, 12),
            R({0x05, KEEP, 0xC8}, 13),
            R({0x06, KEEP, 0xC8}, 14),
        },
    .stops = kKodicomKREStops,
    .stopDefault = R({KEEP, KEEP, 0x00}),
    .stateAfterStop = kNoCommand,
    .aux = {{{R({0x09, KEEP, 0x01}), R({0x09, KEEP, 0x00})},
             {R({0x09, KEEP, 0x03}), R({0x09, KEEP, 0x02})},
             {R({0x09, KEEP, 0x05}), R({0x09, KEEP, 0x04})},
             {R({0x09, KEEP, 0x07}), R({0x09, KEEP, 0x06})}}},
    .otherCodes = R({0x09, KEEP, KEEP}),
    .initialState = kNoCommand,
};

// CDemoSpeed: A0, address twice, five command bytes, FF, AF, complement of the sum of bytes 1 to 8.
// State: 0 after a move or lens command, 2 after AutoScan, 1 stopped, 3 after ExtraJ or ExtraK.
constexpr StopRule kDemoSpeedStops[] = {{2, R({0x80, 0x01, 0x10, 0x00, 0xFF})}};
// The characters are the codes 0x5B to 0x5E, which SendPtzCmd passes as Op::Extended with the code
// because they lie past 0x4B. The first two rows differ only in their fourth byte, 01 against 00,
// as do the last two with command 0B.
constexpr CodeRow kDemoSpeedCodes[] = {
    {'[', R({0x80, 0x01, 0x01, 0x01, 0xFF})},
    {'\\', R({0x80, 0x01, 0x01, 0x00, 0xFF})},
    {']', R({0x80, 0x01, 0x0B, 0x00, 0xFF})},
    {'^', R({0x80, 0x01, 0x0B, 0x01, 0xFF})},
};
// Row bytes go at 3 to 7, between the address bytes 1 and 2 and the fixed FF and AF at 8 and 9.
// The check over bytes 1 to 8 lands in byte 10. Moves carry the pan and tilt values, 2A each, and
// lens rows end in 44. The only stop rule, for state 2, repeats the state-2 row with its fourth
// byte 01 turned to 00.
constexpr ProtocolTable kDemoSpeed{
    .layout = {.fixed = {0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xAF},
               .frameLength = 11,
               .at = 3,
               .address = {AddressCode::Raw, 1, 2},
               .checks = {{{Check::NotSum, 1, 8, 10}}}},
    .ops = {R({0x00, 0x08, PAN, TILT, 0x00}, 0),  R({0x00, 0x10, PAN, TILT, 0x00}, 0),
            R({0x00, 0x04, PAN, TILT, 0x00}, 0),  R({0x00, 0x02, PAN, TILT, 0x00}, 0),
            R({0x00, 0x0C, PAN, TILT, 0x00}, 0),  R({0x00, 0x0A, PAN, TILT, 0x00}, 0),
            R({0x00, 0x14, PAN, TILT, 0x00}, 0),  R({0x00, 0x12, PAN, TILT, 0x00}, 0),
            R({0x80, 0x01, 0x10, 0x01, 0xFF}, 2), R({0x10, 0x00, 0x00, 0x00, 0x44}, 0),
            R({0x08, 0x00, 0x00, 0x00, 0x44}, 0), R({0x02, 0x00, 0x00, 0x00, 0x44}, 0),
            R({0x01, 0x00, 0x00, 0x00, 0x44}, 0), R({0x00, 0x40, 0x00, 0x00, 0x44}, 0),
            R({0x00, 0x20, 0x00, 0x00, 0x44}, 0), NONE,
            R({0x00, 0x03, PRE, 0xFF, 0xFF}),     NONE,
            R({0x00, 0x07, PRE, 0xFF, 0xFF}),     R({0x80, 0x01, 0x00, 0x01, 0xFF}),
            R({0x00, 0x43, 0x00, 0xFF, 0xFF}, 3), R({0x00, 0x43, 0x01, 0xFF, 0xFF}, 3)},
    .stops = kDemoSpeedStops,
    .stopDefault = R({0x00, 0x00, 0x00, 0x00, 0x00}),
    .stateAfterStop = 1,
    .aux = {{{R({0x80, 0x01, 0x0C, 0x00, 0xFF}), R({0x80, 0x01, 0x0C, 0x01, 0xFF})},
             {R({0x80, 0x01, 0x0D, 0x00, 0xFF}), R({0x80, 0x01, 0x0D, 0x01, 0xFF})},
             {R({0x80, 0x01, 0x0E, 0x00, 0xFF}), R({0x80, 0x01, 0x0E, 0x01, 0xFF})},
             {R({0x80, 0x01, 0x0F, 0x00, 0xFF}), R({0x80, 0x01, 0x0F, 0x01, 0xFF})}}},
    .codes = kDemoSpeedCodes,
    .initialState = 1,
    .pan = 0x2A,
    .tilt = 0x2A,
};

// CSamsung: A0, 00, address, three command bytes, 00, 00, FF minus the sum of bytes 1 to 7.
// State: 0 after a move or lens command, 2 after AutoScan, 1 stopped.
constexpr StopRule kSamsungStops[] = {{0, R({0x01, 0x00, 0x00})}};
// Rows 0 to 3 put a single bit in the third byte (04, 08, 01, 02), and rows 4 to 7 combine them,
// e.g. 05 = 04 + 01 and 0A = 08 + 02. Lens rows carry their code in the second byte instead. The
// state-0 stop sends 01 00 00, and the default, 03 13 00, is the state-2 row with its last byte
// cleared.
constexpr ProtocolTable kSamsung{
    .layout = {.fixed = {0xA0},
               .frameLength = 9,
               .addressPos = 2,
               .at = 3,
               .address = {AddressCode::Raw, 2},
               .checks = {{{Check::NotSum, 1, 7, 8}}}},
    .ops =
        {
            R({0x01, 0x00, 0x04}, 0),
            R({0x01, 0x00, 0x08}, 0),
            R({0x01, 0x00, 0x01}, 0),
            R({0x01, 0x00, 0x02}, 0),
            R({0x01, 0x00, 0x05}, 0),
            R({0x01, 0x00, 0x06}, 0),
            R({0x01, 0x00, 0x09}, 0),
            R({0x01, 0x00, 0x0A}, 0),
            R({0x03, 0x13, 0x01}, 2),
            R({0x01, 0x08, 0x00}, 0),
            R({0x01, 0x10, 0x00}, 0),
            R({0x01, 0x01, 0x00}, 0),
            R({0x01, 0x02, 0x00}, 0),
            R({0x01, 0x20, 0x00}, 0),
            R({0x01, 0x40, 0x00}, 0),
        },
    .stops = kSamsungStops,
    .stopDefault = R({0x03, 0x13, 0x00}),
    .stateAfterStop = 1,
    .initialState = 1,
};

// Rows 9 and 10 carry 00 02 0A and 00 04 0A, the reverse of CVicon's, and row 8 alone ends in 00
// instead of 0A.
class CPico2000 : public TableProtocol {
public:
    CPico2000() : TableProtocol(kPico2000) {}
};

// The rows add a trailing 00 to Pico2000's. The aux pairs differ only in the second byte, 30
// against 00, and number their outputs 00 to 03 in the first byte. Codes without a row send the
// stop bytes.
class CVicon : public TableProtocol {
public:
    CVicon() : TableProtocol(kVicon) {}
};

class CXenon : public TableProtocol {
public:
    CXenon() : TableProtocol(kXenon) {}
};

class CKodicomRX : public TableProtocol {
public:
    CKodicomRX() : TableProtocol(kKodicomRX) {}
};

// Variant 1 (KRE_301RX) sends 01 in place of the sum's high byte.
class CKodicomKRE : public TableProtocol {
public:
    // Any variant number other than 1 leaves the checksum as the base class computed it.
    explicit CKodicomKRE(int variantNumber) : TableProtocol(kKodicomKRE), variant(variantNumber) {}

protected:
    // Calling the base first matters: whatever it writes to byte 7 is then replaced by 01.
    void FinishFrame() override {
        TableProtocol::FinishFrame();
        if (variant == 1)
            frame[7] = 0x01;
    }

private:
    // 0 for Kodicom_KRE and 1 for KRE_301RX, as chosen by the protocol table.
    int variant;
};

class CDemoSpeed : public TableProtocol {
public:
    CDemoSpeed() : TableProtocol(kDemoSpeed) {}
};

class CSamsung : public TableProtocol {
public:
    CSamsung() : TableProtocol(kSamsung) {}
};

} // namespace

// Each factory wraps its class in Instance and hands it back as the owning CPtzProtocol pointer
// that CreateProtocol then binds.
ProtocolPtr NewPico2000() {
    return std::make_unique<Instance<CPico2000>>();
}
ProtocolPtr NewVicon() {
    return std::make_unique<Instance<CVicon>>();
}
ProtocolPtr NewXenon() {
    return std::make_unique<Instance<CXenon>>();
}
ProtocolPtr NewKodicomRX() {
    return std::make_unique<Instance<CKodicomRX>>();
}
// The variant comes from the protocol table, 0 or 1, and is kept for FinishFrame.
ProtocolPtr NewKodicomKRE(int variant) {
    return std::make_unique<Instance<CKodicomKRE>>(variant);
}
ProtocolPtr NewDemoSpeed() {
    return std::make_unique<Instance<CDemoSpeed>>();
}
ProtocolPtr NewSamsung() {
    return std::make_unique<Instance<CSamsung>>();
}

} // namespace gyrolo
