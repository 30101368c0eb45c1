// The exported interface: a table of 256 slots, each holding one protocol object.
#include "gyrolo.h"
#include "protocol_table.h"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace {

using gyrolo::Op;

constexpr int kSlotCount = 256;

// The host serialises its calls; the table takes no lock.
std::array<std::unique_ptr<gyrolo::CPtzProtocol>, kSlotCount> slots;
bool initialised = false;

void emptySlots() {
    for (auto& slot : slots)
        slot.reset();
}

gyrolo::CPtzProtocol* occupiedSlot(int slot) {
    if (!initialised || slot < 0 || slot >= kSlotCount)
        return nullptr;
    return slots[slot].get();
}

// Runs an operation; like a port failure, a failure to get resources for it is not reported.
void perform(gyrolo::CPtzProtocol& protocol, Op op, int argument) {
    try {
        protocol.Perform(op, argument);
    } catch (const std::exception&) {
    }
}

// Operations of the fixed command codes 0x33 to 0x4B; other codes go to Extended.
constexpr std::array<std::optional<Op>, 0x4C - 0x33> kFixedCodes{
    Op::Up,        Op::Down,     Op::Left,     Op::Right,    Op::UpLeft,    Op::UpRight,   Op::DownLeft,
    Op::DownRight, Op::AutoScan, std::nullopt, Op::IrisOpen, Op::IrisClose, Op::FocusNear, Op::FocusFar,
    Op::ZoomWide,  Op::ZoomTele, std::nullopt, std::nullopt, std::nullopt,  Op::Stop,      std::nullopt,
    std::nullopt,  Op::ExtraI,   Op::ExtraJ,   Op::ExtraK,
};

} // namespace

extern "C" {

int InitPtzResourceEx(int, int maxSlots) {
    if (maxSlots > 255)
        return 0;
    // Objects left from an earlier initialisation are destroyed, so that no resend thread outlives its slot.
    emptySlots();
    initialised = true;
    return 1;
}

void ReleasePtzResourceEx(void) {
    emptySlots();
    initialised = false;
}

int GetProtocolCount(void) {
    return initialised ? gyrolo::kProtocolCount : 0;
}

const char* GetProtocolName(int index) {
    return initialised ? gyrolo::ProtocolName(index) : nullptr;
}

int SetupPtz(int slot, int comPort, unsigned protocol, int baudRate, int address) {
    if (!initialised || slot < 0 || slot >= kSlotCount)
        return -1;
    slots[slot].reset();
    const auto addressByte = static_cast<std::uint8_t>(address & 0xFF);
    try {
        slots[slot] = gyrolo::CreateProtocol(protocol, comPort, baudRate,
                                             addressByte == 0xFF ? std::nullopt : std::optional(addressByte));
    } catch (const std::exception&) {
        return -1; // no memory or no thread for the object: the slot stays empty
    }
    return slots[slot] ? slot : -1;
}

int SendPtzCmd(int slot, int code) {
    gyrolo::CPtzProtocol* protocol = occupiedSlot(slot);
    if (protocol == nullptr)
        return 0;
    const bool fixed =
        code >= 0x33 && code < 0x33 + static_cast<int>(kFixedCodes.size()) && kFixedCodes[code - 0x33];
    perform(*protocol, fixed ? *kFixedCodes[code - 0x33] : Op::Extended, code);
    return fixed ? 1 : 0;
}

int PresetOperation(int slot, int op, int preset) {
    gyrolo::CPtzProtocol* protocol = occupiedSlot(slot);
    if (protocol == nullptr || (op != PTZ_SET_PRESET && op != PTZ_GOTO_PRESET))
        return 0;
    perform(*protocol, op == PTZ_SET_PRESET ? Op::SetPreset : Op::GotoPreset, preset);
    return 1;
}

} // extern "C"
