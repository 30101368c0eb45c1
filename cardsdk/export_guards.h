#pragma once

// What every export shares: the process's state and the guards.

#include "sdk/video_channel.h"

#include <cstdint>

namespace cadrivo {

struct ProcessState {
    int configLength = 0;
    int paramSize = 0;
    int exclusiveDisabled = 0;
    std::uint32_t userValue = 0;
    std::uint8_t identity[16] = {};
};
extern ProcessState process;

// Initialised by this process.
bool Initialised();
bool Started();
// Below the shared total and within this process's own channels.
bool InRange(std::uint32_t channel);
// The common guards of a per-channel export: 4, then 7; else 0 and the channel.
int FindChannel(std::uint32_t number, CVideoChannel*& channel);

} // namespace cadrivo
