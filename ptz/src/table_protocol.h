#pragma once

#include "ptz_protocol.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace gyrolo {

// Byte sources of a row besides constants.
inline constexpr std::int16_t PAN = 0x100;    // current pan speed
inline constexpr std::int16_t TILT = 0x101;   // current tilt speed
inline constexpr std::int16_t PRE = 0x102;    // preset number, low byte
inline constexpr std::int16_t PRE_HI = 0x103; // 80 OR bits 4 to 7 of the preset number
inline constexpr std::int16_t PRE_LO = 0x104; // 80 OR bits 0 to 3 of the preset number
inline constexpr std::int16_t KEEP = 0x105;   // the byte of the previous frame

// What one operation writes into the frame: bytes from the class's command position, the state it leaves
// and the frame length it sends. A row without bytes is a dash: the operation sends nothing.
struct Row {
    std::int8_t count = -1;
    std::array<std::int16_t, 10> bytes{};
    std::int8_t state = -1;  // -1: unchanged
    std::uint8_t length = 0; // 0: the class's frame length

    constexpr bool sends() const { return count >= 0; }
};

constexpr Row R(std::initializer_list<std::int16_t> bytes, int state = -1, int length = 0) {
    Row row;
    row.count = static_cast<std::int8_t>(bytes.size());
    int i = 0;
    for (const auto b : bytes)
        row.bytes[i++] = b;
    row.state = static_cast<std::int8_t>(state);
    row.length = static_cast<std::uint8_t>(length);
    return row;
}

inline constexpr Row NONE{};

// Stop frame chosen by the state.
struct StopRule {
    int state;
    Row row;
};

// Auxiliary output k (codes M, N, O, P): the row sent when the output is on before the press, and when off.
struct AuxRows {
    Row on;
    Row off;
};

struct CodeRow {
    int code;
    Row row;
};

enum class Check : std::uint8_t { None, Sum, Xor, NotSum, Sum16, SumOf };

// A check byte: kind over bytes from..to (negative: counted back from the frame's end, -1 the last byte), or
// over the bytes of mask (SumOf), stored at `at` (Sum16: high byte at `at`, low byte after it).
struct Checksum {
    Check kind = Check::None;
    std::int8_t from = 0;
    std::int8_t to = 0;
    std::int8_t at = 0;
    std::uint8_t xorWith = 0;
    std::uint32_t mask = 0;
};

enum class AddressCode : std::uint8_t {
    Raw,      // as configured; also copied to copyTo when set
    MinusOne, // configured less one, 0 stays 0
    Plus10,   // configured + 10 hex
    Xenon,    // configured + 40 hex, then its complement
    Digits,   // three ASCII decimal digits
};

struct AddressRule {
    AddressCode code = AddressCode::Raw;
    std::int8_t at = 0;
    std::int8_t copyTo = -1;
};

struct ResendRule {
    std::chrono::milliseconds period;
    bool (*wanted)(int state);
};

// Where a frame's parts lie. The defaults: marker at byte 0, the configured address at byte 1, rows from
// byte 2.
struct FrameLayout {
    std::array<std::uint8_t, 16> fixed{}; // frame template
    std::uint8_t frameLength = 0;
    std::int8_t markerPos = 0;
    std::int8_t addressPos = 1;
    std::uint8_t at = 2; // first byte a row writes
    AddressRule address{AddressCode::Raw, 1};
    std::array<Checksum, 2> checks{};
};

// State of the protocols that keep their last move or lens command (the Op number): none pending.
inline constexpr int kNoCommand = static_cast<int>(Op::Stop);

// Everything a table-driven protocol class needs to know about its frames.
struct ProtocolTable {
    FrameLayout layout;
    std::array<Row, 22> ops{}; // Up ... ExtraK in Op order, entries left out send nothing; Stop is unused
    std::span<const StopRule> stops{};
    Row stopDefault = NONE;  // when no stop rule names the state
    int stateAfterStop = -1; // -1: unchanged
    std::array<AuxRows, 4> aux{};
    std::span<const CodeRow> codes{};
    Row otherCodes = NONE; // an extended code that neither aux nor codes name
    int initialState = 0;
    std::uint8_t pan = 0;
    std::uint8_t tilt = 0;
    const ResendRule* resend = nullptr;
};

// A protocol whose operations come from a ProtocolTable; classes add hooks where a protocol really differs.
class TableProtocol : public CPtzProtocol {
public:
    void Up() override { Run(Op::Up); }
    void Down() override { Run(Op::Down); }
    void Left() override { Run(Op::Left); }
    void Right() override { Run(Op::Right); }
    void UpLeft() override { Run(Op::UpLeft); }
    void UpRight() override { Run(Op::UpRight); }
    void DownLeft() override { Run(Op::DownLeft); }
    void DownRight() override { Run(Op::DownRight); }
    void AutoScan() override { Run(Op::AutoScan); }
    void IrisOpen() override { Run(Op::IrisOpen); }
    void IrisClose() override { Run(Op::IrisClose); }
    void FocusNear() override { Run(Op::FocusNear); }
    void FocusFar() override { Run(Op::FocusFar); }
    void ZoomWide() override { Run(Op::ZoomWide); }
    void ZoomTele() override { Run(Op::ZoomTele); }
    void Stop() override;
    void SetPreset(int n) override { Run(Op::SetPreset, n); }
    void ClearPreset(int n) override { Run(Op::ClearPreset, n); }
    void GotoPreset(int n) override { Run(Op::GotoPreset, n); }
    void ExtraI() override { Run(Op::ExtraI); }
    void ExtraJ() override { Run(Op::ExtraJ); }
    void ExtraK() override { Run(Op::ExtraK); }
    // Auxiliary outputs, the class's codes and the row for every other code (by default nothing).
    void Extended(int code) override { RunExtended(code); }

protected:
    explicit TableProtocol(const ProtocolTable& table);

    void Run(Op op, int preset = 0) { Apply(op, table_.ops[static_cast<int>(op)], preset); }
    // Writes the row, lets the class adjust the frame and sends it; a dash does nothing.
    void Apply(Op op, const Row& row, int preset = 0);
    // Returns whether the code was one of the table's (aux or codes).
    bool RunExtended(int code);

    // Hooks.
    virtual void BeforeMotion() {}
    virtual void Adjust(Op) {}
    virtual std::span<const Checksum> Checks() const { return table_.layout.checks; }
    void FinishFrame() override;
    std::optional<std::chrono::milliseconds> ResendPeriod() const override;
    bool ResendWanted() const override { return table_.resend != nullptr && table_.resend->wanted(state); }

    const ProtocolTable& table_;
    int state;

private:
    void Patch(const Row& row, int preset);
};

} // namespace gyrolo
