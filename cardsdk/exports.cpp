/*
 * Implements the lifecycle and per-channel control exports over the process-wide card and DSP
 * lists. InitializeResourceEx acquires the card, sets up the preview display and sends every DSP
 * its init record. StartDsp reads each card's configuration area, numbers the channels and starts
 * their threads, and StopDsp and ReleaseResourceEx undo these steps. Shared() carries the
 * initialised and started flags and the counts that the guards read, while process keeps the sizes
 * and identity taken at start. Parameter exports copy fixed-size blocks through each card's
 * parameter area; the other exports find a channel through FindChannel and forward the call to it.
 */
#include "cadrivo/cadrivo.h"
#include "export_guards.h"
#include "kernels/frame_job.h"
#include "pavento.h"
#include "preview/display.h"
#include "relvano.h"
#include "sdk/card_list.h"
#include "sdk/debug_log.h"
#include "sdk/shared_state.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

using namespace cadrivo;

namespace {

constexpr int kSdkVersion = 1330;
// Above this many DSPs, every DSP's first channel gets the reduced rate.
constexpr int kManyDsps = 12;

// Builds the 16-byte identity that StartNetServer hands to RlvnStartWorking from four 4-byte
// pieces of the first card's configuration area, at offsets 0, 11, 15 and 52, so that area must
// hold at least 56 bytes.
void TakeIdentity(const carddriver::Area& area) {
    std::memcpy(process.identity, area.data, 4);
    std::memcpy(process.identity + 4, area.data + 11, 4);
    std::memcpy(process.identity + 8, area.data + 15, 4);
    std::memcpy(process.identity + 12, area.data + 52, 4);
}

// Numbers channels consecutively across cards in list order. A two-channel DSP takes two numbers.
// Any other DSP takes one number, with its input from the m-th 2-bit field of the card's input
// word and its audio from the m-th mask bit; m restarts at 0 for each card. Example: a two-channel
// card with two DSPs takes 0 to 3, and a following card with input word 0x24 gives its DSPs 4, 5
// and 6 the inputs 0, 1 and 2.
void NumberChannels() {
    int next = 0;
    for (std::size_t card = 0; card < g_CardList.size(); ++card) {
        const CDspDevice& head = *g_CardList[card];
        int m = 0;
        for (CDspDevice* dsp : DspsOfCard(card)) {
            if (head.TwoChannelModel()) {
                dsp->AddSecondChannel(next, true);
                next += 2;
            } else {
                dsp->SelectInput((head.InputWord() >> (2 * m)) & 3);
                dsp->AttachAudio((head.AudioMask() >> m & 1) != 0);
                dsp->AddSecondChannel(next, false);
                next += 1;
            }
            ++m;
        }
    }
}

// The parameter block of a channel inside its card's area; nullptr when the channel has none.
std::uint8_t* ParamBlock(std::uint32_t channel, CDspDevice*& head) {
    const CardIndex where = CardFromChannel(channel);
    if (where.card < 0) {
        return nullptr;
    }
    head = g_CardList[static_cast<std::size_t>(where.card)];
    // Blocks lie paramSize bytes apart: with paramSize 64, index 3 starts at byte 192.
    return head->ParamArea().data + static_cast<std::size_t>(process.paramSize) * where.index;
}

// Guards of the parameter exports: 7, 5, then 15 for a block that cannot be copied.
int ParamGuards(std::uint32_t channel, const void* block) {
    if (!InRange(channel)) {
        return status::kBadChannel;
    }
    if (!Started()) {
        return status::kNotStarted;
    }
    // Four blocks must fit in the area's data; long long keeps a huge paramSize from overflowing
    // before the comparison.
    const long long area = static_cast<long long>(process.paramSize) * 4;
    if (block == nullptr || process.paramSize <= 0 ||
        area > static_cast<long long>(carddriver::kAreaDataSize)) {
        return status::kRefused;
    }
    return status::kOk;
}

// The audio readers first, then the capture and signal threads.
void StopThreads() {
    for (const auto& dsp : g_DspList) {
        dsp->StopAudio();
    }
    for (const auto& dsp : g_DspList) {
        dsp->Stop();
    }
}

// A start-up step that fails by exception (an unreadable card configuration, memory, threads) tells why
// on the host's error output and answers false: nothing is thrown into the host.
template <typename Step>
bool Reported(Step&& step) {
    try {
        return step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cadrivo: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Cadrivo: start-up failed\n");
    }
    return false;
}

// Every channel keeps several frame-sized buffers, and a DSP carries up to two channels: a frame size
// whose buffers exceed the machine's memory is refused before any is allocated.
bool FramesFit(int width, int height, std::size_t dsps) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The size is two bytes per pixel, times the buffers per channel, times two channels per DSP.
    // For example, 720 × 576 on 16 DSPs gives 26.5 MB per buffer slot, which is then multiplied by
    // kFrameBuffers.
    const double needed = 2.0 * width * height * static_cast<double>(CVideoChannel::kFrameBuffers) * 2.0 *
                          static_cast<double>(dsps);
    // If sysconf cannot report the memory size, the frames are accepted.
    if (pages > 0 && pageSize > 0 && needed > static_cast<double>(pages) * static_cast<double>(pageSize)) {
        std::fprintf(stderr,
                     "Cadrivo: frames of %d x %d for %zu DSPs need %.0f MB, more than this computer has\n",
                     width, height, dsps, needed / 1e6);
        return false;
    }
    return true;
}

// Finds the cards and sends every DSP its init record; false when no video function answers or the
// frames cannot be kept.
bool BringUpCards(int width, int height, std::uint32_t standard) {
    if (!EnumerateCards() || !FramesFit(width, height, g_DspList.size())) {
        return false;
    }
    for (std::size_t i = 0; i < g_DspList.size(); ++i) {
        // Each DSP gets its list index and the flag that DisableExcluPreview set before this call.
        g_DspList[i]->SendInitRecord(static_cast<int>(i), width, height, standard,
                                     process.exclusiveDisabled != 0);
    }
    if (g_DspList.size() > kManyDsps) {
        for (const auto& dsp : g_DspList) {
            dsp->Channel(0)->SetReducedRate();
        }
    }
    // Counts are published only once every DSP has its record.
    Shared().dspCount.store(static_cast<std::uint32_t>(g_DspList.size()));
    Shared().cardCount.store(static_cast<std::uint32_t>(g_CardList.size()));
    return true;
}

} // namespace

CADRIVO_API int InitializeResourceEx(void* previewWindow, int width, int height, std::uint32_t standard,
                                     std::uint32_t userValue) {
    // A second call while this process holds the card gives 15, as does a card that cannot be
    // acquired.
    if (CardHeldHere() || !AcquireCard()) {
        return status::kRefused;
    }
    // Each size must be 1 to 65535; the card is released before refusing.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        ReleaseCard();
        return status::kRefused;
    }
    // Only the low four bits survive: 0x12 becomes 2.
    standard &= 0xF;
    DetectCpuFlagWord();
    // The shared initialised flag is 0 through setup and becomes 1 only after every step succeeds.
    Shared().initialised.store(0);
    if (!TheDisplay().Init(static_cast<zv::gdi::HWND>(previewWindow), standard)) {
        ReleaseCard();
        return status::kDisplaySetupFailed;
    }
    // A failure or exception undoes the card lists, the display and the card hold in reverse order
    // and gives 2.
    if (!Reported([&] { return BringUpCards(width, height, standard); })) {
        ClearCards();
        TheDisplay().Release();
        ReleaseCard();
        return status::kNoVideoFunction;
    }
    process.userValue = userValue;
    InitLogFile();
    Shared().started.store(0);
    Shared().initialised.store(1);
    return status::kOk;
}

CADRIVO_API int ReleaseResourceEx() {
    if (!Initialised()) {
        // The display is still released when this process does not hold the card; 4 is returned
        // either way.
        if (!CardHeldHere()) {
            TheDisplay().Release();
        }
        return status::kNotInitialised;
    }
    // Viewers leaving call back into the channels: the streaming servers stop before the channels go.
    RlvnStopWorking();
    IEStop();
    ClearCards();
    TheDisplay().Release();
    Shared().started.store(0);
    Shared().initialised.store(0);
    ReleaseCard();
    return status::kOk;
}

CADRIVO_API int DisableExcluPreview(int disabled) {
    // The value is only stored here. The init records see it only when it is set before
    // InitializeResourceEx, while exclusive preview reads it on each call.
    process.exclusiveDisabled = disabled;
    return status::kOk;
}

CADRIVO_API int GetCadrivoDWORD() {
    return static_cast<int>(process.userValue);
}

CADRIVO_API int GetTotalCards() {
    return static_cast<int>(Shared().cardCount.load());
}

CADRIVO_API int GetTotalChannels() {
    if (!Started()) {
        return 0;
    }
    LogMessage(false, "Total:%d\n", static_cast<int>(Shared().cardCount.load()));
    std::uint32_t total = 0;
    for (const CDspDevice* head : g_CardList) {
        total += static_cast<std::uint32_t>(head->DspsPerCard() * head->ChannelsPerDsp());
    }
    // The total is stored for the exports that loop over channels or size the streaming data
    // channels, so they use whatever total was last stored here.
    Shared().totalChannels.store(total);
    return static_cast<int>(total);
}

CADRIVO_API int StartDsp(int configLength, int paramSize) {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    if (Started()) {
        return status::kOk;
    }
    // The sizes are recorded even when no card is listed and 5 follows.
    process.configLength = configLength;
    process.paramSize = paramSize;
    if (g_CardList.empty()) {
        return status::kNotStarted;
    }
    for (CDspDevice* head : g_CardList) {
        head->ReadConfigArea(configLength);
    }
    TakeIdentity(g_CardList.front()->ConfigArea());
    LogMessage(false, "Dsp DeviceCount:%d", static_cast<int>(Shared().dspCount.load()));
    // Started is set before the channels exist, so the failure path below must clear it.
    Shared().started.store(1);
    const bool running = Reported([] {
        NumberChannels();
        for (const auto& dsp : g_DspList) {
            dsp->StartThreads();
        }
        return true;
    });
    if (!running) {
        // Threads that did start are stopped and 5 is reported.
        StopThreads();
        Shared().started.store(0);
        return status::kNotStarted;
    }
    return status::kOk;
}

CADRIVO_API int StopDsp() {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    if (!Started()) {
        return status::kOk;
    }
    // Threads stop before each card's parameter area is written back with the paramSize given to
    // StartDsp.
    StopThreads();
    for (CDspDevice* head : g_CardList) {
        head->WriteParamArea(process.paramSize);
    }
    Shared().started.store(0);
    return status::kOk;
}

CADRIVO_API int GetSDKVersion() {
    return kSdkVersion;
}

CADRIVO_API void AdvancedUsage() {}

CADRIVO_API int SetChannelParams(std::uint32_t channel, const void* block) {
    if (const int code = ParamGuards(channel, block); code != status::kOk) {
        return code;
    }
    CDspDevice* head = nullptr;
    std::uint8_t* into = ParamBlock(channel, head);
    if (into == nullptr) {
        return status::kRefused;
    }
    // Exactly paramSize bytes come from the caller, then the card's whole parameter area is
    // written out.
    std::memcpy(into, block, static_cast<std::size_t>(process.paramSize));
    head->WriteParamArea(process.paramSize);
    return status::kOk;
}

CADRIVO_API int GetChannelParams(std::uint32_t channel, void* block) {
    if (const int code = ParamGuards(channel, block); code != status::kOk) {
        return code;
    }
    CDspDevice* head = nullptr;
    const std::uint8_t* from = ParamBlock(channel, head);
    if (from == nullptr) {
        return status::kRefused;
    }
    std::memcpy(block, from, static_cast<std::size_t>(process.paramSize));
    return status::kOk;
}

CADRIVO_API int SetRealtimeDegree(std::uint32_t number, int degree) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    // Channel guards run first, so a bad channel reports its own code before a negative degree
    // gives 15.
    if (degree < 0) {
        return status::kRefused;
    }
    channel->SetSkipDegree(degree);
    return status::kOk;
}

CADRIVO_API int SetVideoColor(std::uint32_t number, const void* colour) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    const DspSlot found = DspFromChannel(number);
    // A null colour is skipped and still reports 0.
    if (colour != nullptr) {
        found.dsp->SetColour(found.slot, colour);
    }
    return status::kOk;
}

CADRIVO_API int GetVideoColor(std::uint32_t number, void* colour) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    const DspSlot found = DspFromChannel(number);
    if (colour != nullptr) {
        found.dsp->GetColour(found.slot, colour);
    }
    return status::kOk;
}

CADRIVO_API int OpenChannel(std::uint32_t number) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    return channel->Open() ? status::kOk : status::kNoEncoder;
}

CADRIVO_API int CloseChannel(std::uint32_t number) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    channel->Close();
    return status::kOk;
}

CADRIVO_API int EnableAudioRender(std::uint32_t number, int on) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    channel->SetPlayback(on != 0);
    return status::kOk;
}

CADRIVO_API int SetAudioVolume(std::uint32_t number, int volume) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    if (!channel->AudioOutOpen()) {
        return status::kAudioNotOpen;
    }
    channel->SetVolume(volume);
    return status::kOk;
}

CADRIVO_API int GetAudioVolume(std::uint32_t number, int* volume) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    if (!channel->AudioOutOpen()) {
        return status::kAudioNotOpen;
    }
    // The audio check comes first, so a closed output gives 12 even with a null pointer.
    if (volume == nullptr) {
        return status::kRefused;
    }
    *volume = channel->Volume();
    return status::kOk;
}
