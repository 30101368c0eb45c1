#pragma once

#include "sdk/dsp_device.h"

#include <array>
#include <memory>
#include <vector>

namespace cadrivo {

// Every DSP in location-key order, and the DSPs that head a card (function 0 of a chip).
extern std::vector<std::unique_ptr<CDspDevice>> g_DspList;
extern std::vector<CDspDevice*> g_CardList;

// Opens and sorts the video functions, binds the audio functions with the same location key and
// assembles the cards. False when no video function answers its location.
bool EnumerateCards();
void ClearCards();

// The DSPs of a card (its head and the DSPs that follow it up to the next head).
std::vector<CDspDevice*> DspsOfCard(std::size_t card);

struct DspSlot {
    CDspDevice* dsp = nullptr;
    int slot = -1;
};
// The DSP and slot of a channel number; {nullptr, −1} past the process's own channels.
DspSlot DspFromChannel(std::uint32_t number);
struct CardIndex {
    int card = -1;
    int index = -1;
};
// The card of a channel number, counting each card's channels, and the index within the card of the
// channel's DSP: both channels of a two-channel DSP share their DSP's parameter block.
CardIndex CardFromChannel(std::uint32_t number);
// Channels held by this process's lists.
std::uint32_t OwnChannelCount();

} // namespace cadrivo
