/*
 * Guards for exported calls: initialised needs the shared flag and a card held by this process,
 * started also needs the started flag, and a channel number must be below both the shared total
 * and this process's own count before FindChannel maps it to a DSP slot and its channel.
 */
#include "export_guards.h"

#include "sdk/card_list.h"
#include "sdk/shared_state.h"

namespace cadrivo {

ProcessState process;

bool Initialised() {
    return Shared().initialised.load() != 0 && CardHeldHere();
}

bool Started() {
    return Initialised() && Shared().started.load() != 0;
}

bool InRange(std::uint32_t channel) {
    return channel < Shared().totalChannels.load() && channel < OwnChannelCount();
}

int FindChannel(std::uint32_t number, CVideoChannel*& channel) {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    if (!InRange(number)) {
        return status::kBadChannel;
    }
    const DspSlot found = DspFromChannel(number);
    channel = found.dsp->Channel(found.slot);
    return status::kOk;
}

} // namespace cadrivo
