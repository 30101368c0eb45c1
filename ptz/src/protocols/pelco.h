#pragma once

#include "table_protocol.h"

namespace gyrolo {

// What the Pelco layouts share: the variant, a pending scan stop, presets 0 to 255 and the speed step keys.
class PelcoFamily : public TableProtocol {
public:
    void SetPreset(int n) override {
        if (isPresetNumber(n))
            TableProtocol::SetPreset(n);
    }
    void ClearPreset(int n) override {
        if (isPresetNumber(n))
            TableProtocol::ClearPreset(n);
    }
    void GotoPreset(int n) override {
        if (isPresetNumber(n))
            TableProtocol::GotoPreset(n);
    }

protected:
    PelcoFamily(const ProtocolTable& table, int variantNumber)
        : TableProtocol(table), variant(variantNumber) {}

    // Keys [ and ] step the pan and tilt speeds up by 8 (to `limit` once a speed reaches `from`), \ and ^
    // down by 8 to the floor 8. Returns whether the code was one of them.
    bool StepSpeed(int code, int from, int limit) {
        std::uint8_t& speed = code == '[' || code == '\\' ? panSpeed : tiltSpeed;
        if (code == '[' || code == ']')
            speed = speed >= from ? static_cast<std::uint8_t>(limit) : static_cast<std::uint8_t>(speed + 8);
        else if (code == '\\' || code == '^')
            speed = speed <= 8 ? 8 : static_cast<std::uint8_t>(speed - 8);
        else
            return false;
        return true;
    }

    int variant;
    bool scanPending = false;

private:
    static constexpr bool isPresetNumber(int n) { return n >= 0 && n <= 255; }
};

// Pelco-D layout: FF, address, command 1, command 2, data 1, data 2, sum of bytes 1 to 5.
class CPelcoD : public PelcoFamily {
public:
    explicit CPelcoD(int variant);
    void AutoScan() override;
    void Stop() override;
    void Extended(int code) override;

protected:
    void Adjust(Op op) override;
};

// Pelco-P layout: A0, address less one, command 1, command 2, data 1, data 2, AF, check byte by variant.
class CPelcoP : public PelcoFamily {
public:
    explicit CPelcoP(int variant);
    void AutoScan() override;
    void Stop() override;
    void Extended(int code) override;

protected:
    std::span<const Checksum> Checks() const override;
};

// Konlan heads: the Pelco layouts with preset shortcut keys and fixed speed steps.
template <class Pelco, bool kRecallToggles>
class KonlanKeys : public Pelco {
public:
    KonlanKeys() : Pelco(0) { this->panSpeed = this->tiltSpeed = 0x20; }

    void ExtraK() override { this->SetPreset(64); }
    void Extended(int code) override {
        static constexpr std::uint8_t speeds[] = {8, 18, 32, 64, 127};
        switch (code) {
        case '[':
            return this->SetPreset(62);
        case '\\':
            return this->SetPreset(63);
        case ']':
            return this->GotoPreset(34);
        case '^':
            this->GotoPreset(toggleA ? 96 : 76);
            toggleA = kRecallToggles && !toggleA;
            return;
        case '_':
            this->GotoPreset(toggleB ? 59 : 99);
            toggleB = kRecallToggles && !toggleB;
            return;
        default:
            break;
        }
        if (code >= 'e' && code <= 'i')
            this->panSpeed = speeds[code - 'e'];
        else if (code >= 'o' && code <= 's')
            this->tiltSpeed = speeds[code - 'o'];
        else if (code >= 'M' && code <= 'P')
            this->RunExtended(code); // auxiliary outputs; other codes send nothing
    }

private:
    bool toggleA = false;
    bool toggleB = false;
};

// The Pelco commands (command 1, command 2, data 1, data 2): moves and presets are the same in both layouts,
// the lens commands IrisOpen ... ZoomTele (command 1, command 2) differ. AutoScan goes by variant.
constexpr std::array<Row, 22> pelcoOps(std::initializer_list<std::array<std::int16_t, 2>> lens) {
    std::array<Row, 22> ops{R({0x00, 0x08, 0x00, TILT}), R({0x00, 0x10, 0x00, TILT}),
                            R({0x00, 0x04, PAN, 0x00}),  R({0x00, 0x02, PAN, 0x00}),
                            R({0x00, 0x0C, PAN, TILT}),  R({0x00, 0x0A, PAN, TILT}),
                            R({0x00, 0x14, PAN, TILT}),  R({0x00, 0x12, PAN, TILT})};
    int at = static_cast<int>(Op::IrisOpen);
    for (const auto& [command1, command2] : lens)
        ops[at++] = R({command1, command2, 0x00, 0x00});
    ops[static_cast<int>(Op::SetPreset)] = R({0x00, 0x03, 0x00, PRE});
    ops[static_cast<int>(Op::ClearPreset)] = R({0x00, 0x05, 0x00, PRE});
    ops[static_cast<int>(Op::GotoPreset)] = R({0x00, 0x07, 0x00, PRE});
    return ops;
}

// Shared by the Pelco layouts.
inline constexpr std::array<AuxRows, 4> kPelcoAux{{
    {R({0x00, 0x0B, 0x00, 0x01}), R({0x00, 0x09, 0x00, 0x01})},
    {R({0x00, 0x0B, 0x00, 0x02}), R({0x00, 0x09, 0x00, 0x02})},
    {R({0x00, 0x0B, 0x00, 0x03}), R({0x00, 0x09, 0x00, 0x03})},
    {R({0x00, 0x0B, 0x00, 0x04}), R({0x00, 0x09, 0x00, 0x04})},
}};

// An extended code of neither table: command 1 and the data bytes 00, command 2 that of the previous frame.
inline constexpr Row kPelcoOtherCodes = R({0x00, KEEP, 0x00, 0x00});

// Tcstd heads: auxiliary outputs keep command 1 and data 1.
inline constexpr std::array<AuxRows, 4> kTcstdAux{{
    {R({KEEP, 0x09, KEEP, 0x04}), R({KEEP, 0x0B, KEEP, 0x04})},
    {R({KEEP, 0x09, KEEP, 0x08}), R({KEEP, 0x0B, KEEP, 0x08})},
    {R({KEEP, 0x09, KEEP, 0x02}), R({KEEP, 0x0B, KEEP, 0x02})},
    {R({KEEP, 0x09, KEEP, 0x01}), R({KEEP, 0x0B, KEEP, 0x01})},
}};

inline constexpr StopRule kTcstdStops[] = {{1, R({0x00, 0x0B, 0x00, 0x40})}};

} // namespace gyrolo
