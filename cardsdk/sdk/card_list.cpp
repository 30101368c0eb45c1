/*
 * Builds the global card lists from the driver's video and audio functions. Video functions are
 * sorted by PCI location, and each audio function joins the video function with the same key. Each
 * function 0 starts a card. g_DspList owns every device, and g_CardList points at each card's head
 * inside it. The lookups walk both lists in that order, so both must be filled by EnumerateCards
 * first.
 */
#include "sdk/card_list.h"

#include "sdk/device_io.h"

#include <algorithm>

namespace cadrivo {

// Owns the devices in card order. g_CardList holds non-owning pointers to the heads.
std::vector<std::unique_ptr<CDspDevice>> g_DspList;
std::vector<CDspDevice*> g_CardList;

namespace {

constexpr unsigned kMaxFunctions = 64;
constexpr int kDspsPerCard = 4;

template <typename Device>
struct Located {
    int key;
    int function;
    std::unique_ptr<Device> device;
};

// Members of the class in enumeration order, each with its location key; those whose location
// cannot be read are closed and dropped.
template <typename Device>
std::vector<Located<Device>> OpenFunctions(const carddriver::InterfaceClass& cls) {
    std::vector<Located<Device>> found;
    // Stops at the first index that cannot be opened, or after 64.
    for (unsigned index = 0; index < kMaxFunctions; ++index) {
        std::uint32_t error = 0;
        const carddriver::DeviceHandle handle = OpenDeviceInterface(cls, index, error);
        if (handle == carddriver::kInvalidDeviceHandle) {
            break;
        }
        auto device = std::make_unique<Device>(handle);
        int bus = -1, slot = -1, function = 0;
        // A device without a readable location is destroyed at the end of the iteration, which
        // closes its handle.
        if (device->QueryLocation(bus, slot, function)) {
            found.push_back({MakePciLocationKey(bus, slot, function), function, std::move(device)});
        }
    }
    return found;
}

} // namespace

bool EnumerateCards() {
    auto video = OpenFunctions<CDspDevice>(carddriver::kVideoFunctionClass);
    if (video.empty()) {
        return false;
    }
    // The stable sort keeps enumeration order among equal keys.
    std::stable_sort(video.begin(), video.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    for (auto& audio : OpenFunctions<CAudioDevice>(carddriver::kAudioFunctionClass)) {
        auto match =
            std::find_if(video.begin(), video.end(), [&](const auto& v) { return v.key == audio.key; });
        // Only the first video function with the same key and no audio yet gets the audio
        // function. Unmatched audio devices are destroyed.
        if (match != video.end() && match->device->Audio() == nullptr) {
            match->device->SetAudioFunction(std::move(audio.device));
        }
    }
    // Function 0 starts a new card. Non-zero functions seen before any head are dropped.
    for (auto& v : video) {
        if (v.function == 0) {
            v.device->SetDspsPerCard(kDspsPerCard);
            g_CardList.push_back(v.device.get());
        } else if (g_CardList.empty()) {
            continue; // before the first card's head
        }
        g_DspList.push_back(std::move(v.device));
    }
    return true;
}

void ClearCards() {
    g_CardList.clear();
    g_DspList.clear();
}

std::vector<CDspDevice*> DspsOfCard(std::size_t card) {
    std::vector<CDspDevice*> dsps;
    if (card >= g_CardList.size()) {
        return dsps;
    }
    // Collects the head and every DSP after it up to the next card's head, or to the end of the
    // list for the last card.
    auto it = std::find_if(g_DspList.begin(), g_DspList.end(),
                           [&](const auto& d) { return d.get() == g_CardList[card]; });
    const CDspDevice* next = card + 1 < g_CardList.size() ? g_CardList[card + 1] : nullptr;
    for (; it != g_DspList.end() && it->get() != next; ++it) {
        dsps.push_back(it->get());
    }
    return dsps;
}

// Each DSP takes ChannelsPerDsp numbers. For example, with two DSPs of 2 channels, 0 and 1 map to
// the first DSP and 2 and 3 to the second. A slot-1 match also needs Channel(1) to exist. Numbers
// beyond the end return an empty slot.
DspSlot DspFromChannel(std::uint32_t number) {
    std::uint32_t first = 0;
    for (const auto& dsp : g_DspList) {
        if (number == first) {
            return {dsp.get(), 0};
        }
        if (number == first + 1 && dsp->Channel(1) != nullptr) {
            return {dsp.get(), 1};
        }
        first += static_cast<std::uint32_t>(dsp->ChannelsPerDsp());
    }
    return {};
}

// Each card spans DspsPerCard × ChannelsPerDsp numbers, taken from its head. With 4 × 2, number 11
// is card 1, DSP (11 − 8) / 2 = 1.
CardIndex CardFromChannel(std::uint32_t number) {
    std::uint32_t first = 0;
    for (std::size_t card = 0; card < g_CardList.size(); ++card) {
        const CDspDevice& head = *g_CardList[card];
        const auto perDsp = static_cast<std::uint32_t>(head.ChannelsPerDsp());
        const auto count = static_cast<std::uint32_t>(head.DspsPerCard()) * perDsp;
        if (number < first + count) {
            return {static_cast<int>(card), static_cast<int>((number - first) / perDsp)};
        }
        first += count;
    }
    return {};
}

std::uint32_t OwnChannelCount() {
    std::uint32_t count = 0;
    for (const auto& dsp : g_DspList) {
        count += static_cast<std::uint32_t>(dsp->ChannelsPerDsp());
    }
    return count;
}

} // namespace cadrivo
