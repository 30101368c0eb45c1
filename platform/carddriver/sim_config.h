#pragma once

// The simulated driver's cards, faults and signal schedules, read from a small text file:
//
//   step = 1                       # frames and audio blocks only on request
//   [card]
//   bus = 2
//   slot = 5
//   functions = 4                  # chip functions present (1..4)
//   audio = 1                      # the audio functions exist
//   model = 27                     # 27 and 28: two channels per DSP
//   audio_mask = 0xF
//   input_word = 0
//   identity = 00112233445566778899aabbccddeeff
//   foreign_chip = 2               # function 2 answers a chip word outside the family
//   location_fails = 3             # function 3's location query fails
//   config_read_fails = once       # or always
//   readback_differs = once
//   start_capture_fails = 1
//   slot_word = 4 3                # the 4th frame of a function carries slot word 3
//   no_signal = 0 10 20            # slot 0 has no video from frame 10 to frame 20
//   no_signal = 1 5s 12s           # slot 1 has none from 5 s to 12 s after capture started

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace carddriver {

enum class Repeat { Never, Once, Always };

// A stretch without video on a slot, in frames made or in seconds since capture started.
struct SignalLoss {
    unsigned slot = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool inSeconds = false;
};

struct SlotWordFault {
    std::uint64_t frame = 0;
    std::uint32_t word = 3;
};

struct SimCard {
    std::uint32_t bus = 1;
    std::uint32_t slot = 0;
    unsigned functions = 4;
    bool audio = true;
    std::uint8_t model = 0;
    std::uint16_t audioMask = 0xF;
    std::uint32_t inputWord = 0;
    std::array<std::uint8_t, 16> identity{};
    int foreignChipFunction = -1;
    int locationFailsFunction = -1;
    Repeat configReadFails = Repeat::Never;
    Repeat readbackDiffers = Repeat::Never;
    bool startCaptureFails = false;
    std::vector<SlotWordFault> slotWordFaults;
    std::vector<SignalLoss> signalLosses;

    bool TwoChannels() const { return model == 27 || model == 28; }
};

struct SimConfig {
    bool stepMode = false;
    std::vector<SimCard> cards;
};

// Throws std::runtime_error naming the line for an unreadable file or a bad line.
SimConfig ParseSimConfig(const std::string& text);
SimConfig LoadSimConfig(const std::filesystem::path& file);
// One four-function card without faults.
SimConfig DefaultSimConfig();

} // namespace carddriver
