/*
 * Drives one video function of a card through its device handle. SendInitRecord must come before
 * AddSecondChannel, which reuses the size and standard it stores. Channel 0 exists from
 * construction, and channel 1 exists only after AddSecondChannel is called with two channels.
 * StartThreads runs a capture thread that waits on frameEvent_ and hands each frame to a channel,
 * and a signal thread that polls the signal word every second; both end when stopEvent_ is set.
 * Stop, also run by the destructor, joins both threads before stopping audio and closing the
 * channels.
 */
#include "sdk/dsp_device.h"

#include "carddriver/event_table.h"
#include "sdk/device_io.h"
#include "sdk/thread_name.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace cadrivo {

using namespace carddriver;

namespace {

// Little-endian 16-bit read at a byte offset. The caller must keep offset + 1 inside the area's
// data.
std::uint16_t Word(const Area& area, std::size_t offset) {
    return static_cast<std::uint16_t>(area.data[offset] | area.data[offset + 1] << 8);
}

std::uint16_t Less(std::uint16_t value, std::uint16_t base) {
    // Subtraction wraps modulo 2^16, so Less(3, 5) gives 65534.
    return static_cast<std::uint16_t>(value - base);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

CDspDevice::CDspDevice(DeviceHandle handle)
    : handle_(handle), frameEvent_(CreateEvent(true)), stopEvent_(CreateEvent(true)) {
    channels_[0] = std::make_unique<CVideoChannel>(*this);
}

CDspDevice::~CDspDevice() {
    // The threads are joined first, so neither can reach a channel, the handle or an event after
    // it is destroyed below.
    Stop();
    audio_.reset();
    channels_[1].reset();
    channels_[0].reset();
    CloseDevice(handle_);
    CloseEvent(frameEvent_);
    CloseEvent(stopEvent_);
}

bool CDspDevice::QueryLocation(int& bus, int& slot, int& function) const {
    return cadrivo::QueryLocation(handle_, code::kVideoLocation, kFirstVideoDevice, bus, slot, function);
}

void CDspDevice::SendInitRecord(int index, int width, int height, std::uint32_t standard,
                                bool exclusiveDisabled) {
    index_ = index;
    DspInitRecord record;
    record.standard = standard;
    if (exclusiveDisabled) {
        channels_[0]->SetReducedRate();
        record.exclusiveDisabled = 1;
    }
    // Width goes in the low 16 bits and height in the high 16 bits: 720×576 packs to 0x024002D0.
    record.frameSize = static_cast<std::uint32_t>(width & 0xFFFF) | static_cast<std::uint32_t>(height) << 16;
    record.frameEvent = frameEvent_;
    DeviceWrite(handle_, &record, sizeof record);
    // The size and standard are kept because AddSecondChannel attaches channel 1 with them.
    channels_[0]->Attach(index, width, height, standard);
    width_ = width;
    height_ = height;
    standard_ = standard;
}

void CDspDevice::AddSecondChannel(int firstNumber, bool twoChannels) {
    // Channel 0 is renumbered even when no second channel is added.
    channels_[0]->SetNumber(firstNumber);
    if (!twoChannels) {
        return;
    }
    if (!channels_[1]) {
        channels_[1] = std::make_unique<CVideoChannel>(*this);
    }
    channels_[1]->Attach(firstNumber + 1, width_, height_, standard_);
    // From here on, slots 0 and 1 pass the range checks in SetColour and GetColour.
    channelsPerDsp_ = 2;
    DeviceControl(handle_, code::kSecondChannel, nullptr, 0, nullptr, 0);
    channels_[0]->SetReducedRate();
    channels_[1]->SetReducedRate();
}

void CDspDevice::AttachAudio(bool start) {
    if (start && audio_) {
        audio_->Start(*channels_[0]);
        channels_[0]->BindAudio();
    }
}

void CDspDevice::SelectInput(std::uint32_t input) {
    DeviceControl(handle_, code::kSelectInput, &input, sizeof input, nullptr, 0);
}

std::int32_t CDspDevice::ReadSignalWord() {
    std::uint32_t word = 0;
    if (!DeviceControl(handle_, code::kReadSignal, nullptr, 0, &word, sizeof word)) {
        return -1;
    }
    return static_cast<std::int32_t>(word);
}

void CDspDevice::SetColour(int slot, const void* value) {
    if (!channels_[1]) {
        // With one channel, the 4-byte value is sent without a slot, and the slot argument is
        // ignored.
        DeviceControl(handle_, code::kSetColour, value, 4, nullptr, 0);
        return;
    }
    // Slots outside 0 to channelsPerDsp_ − 1 are dropped without a call.
    if (slot >= 0 && slot < channelsPerDsp_) {
        std::uint32_t pair[2] = {static_cast<std::uint32_t>(slot), 0};
        std::memcpy(&pair[1], value, 4);
        DeviceControl(handle_, code::kSetSlotColour, pair, sizeof pair, nullptr, 0);
    }
}

void CDspDevice::GetColour(int slot, void* value) {
    if (!channels_[1]) {
        // The same 4 bytes serve as both input and output buffer.
        DeviceControl(handle_, code::kGetColour, value, 4, value, 4);
        return;
    }
    if (slot >= 0 && slot < channelsPerDsp_) {
        std::uint32_t pair[2] = {static_cast<std::uint32_t>(slot), 0};
        if (DeviceControl(handle_, code::kGetSlotColour, pair, sizeof pair, pair, sizeof pair)) {
            // The value is copied out only when the control succeeds, so on failure the caller's
            // buffer is unchanged.
            std::memcpy(value, &pair[1], 4);
        }
    }
}

void CDspDevice::SetExclusive(bool on) {
    if (!channels_[1]) {
        // Two-channel DSPs ignore this request.
        DeviceControl(handle_, on ? code::kFullSizeOn : code::kFullSizeOff, nullptr, 0, nullptr, 0);
    }
}

bool CDspDevice::ReadConfigArea(int configLength) {
    if (configLength < 0 || configLength > static_cast<int>(kAreaDataSize)) {
        return false;
    }
    configArea_.length = static_cast<std::uint32_t>(configLength);
    auto send = [&] {
        return DeviceControl(handle_, code::kReadConfigArea, &configArea_, sizeof configArea_, &configArea_,
                             sizeof configArea_);
    };
    // One retry after 1 ms; a second failure leaves the derived fields as they were.
    if (!send()) {
        Pause(1);
        if (!send()) {
            return false;
        }
    }
    // Each derived value is one word minus a base word, modulo 2^16. modelCode_ keeps only the low
    // 8 bits of that difference.
    modelCode_ = static_cast<std::uint8_t>(Less(Word(configArea_, 10), Word(configArea_, 26)));
    audioMask_ = Less(Word(configArea_, 22), Word(configArea_, 26));
    // inputWord_ is built from word 30 minus word 50 in the high half and word 28 minus word 50 in
    // the low half. With word 28 at 0x0105 and word 50 at 0x0100, the low half is 5.
    inputWord_ = std::uint32_t{Less(Word(configArea_, 30), Word(configArea_, 50))} << 16 |
                 Less(Word(configArea_, 28), Word(configArea_, 50));
    return true;
}

bool CDspDevice::WriteParamArea(int paramSize) {
    // The product is computed in long long, so a large paramSize cannot overflow int before the
    // range check.
    const long long length = static_cast<long long>(dspsPerCard_) * paramSize;
    if (length < 0 || length > static_cast<long long>(kAreaDataSize)) {
        return false;
    }
    paramArea_.length = static_cast<std::uint32_t>(length);
    auto write = [&] {
        if (DeviceControl(handle_, code::kWriteParamArea, &paramArea_, sizeof paramArea_, nullptr, 0)) {
            return true;
        }
        Pause(1);
        return DeviceControl(handle_, code::kWriteParamArea, &paramArea_, sizeof paramArea_, nullptr, 0);
    };
    if (!write()) {
        return false;
    }
    // After the write, a 5 ms pause, then the area is read back into a separate buffer of the same
    // length and compared.
    Pause(5);
    Area back;
    back.length = paramArea_.length;
    if (!DeviceControl(handle_, code::kReadParamArea, &back, sizeof back, &back, sizeof back)) {
        return false;
    }
    if (paramArea_.length == 0 || std::memcmp(back.data, paramArea_.data, paramArea_.length) == 0) {
        return true;
    }
    // On a mismatch the area is written once more, with its own retry, and that result is returned
    // without a second check.
    return write();
}

} // namespace cadrivo

namespace cadrivo {

void CDspDevice::StartThreads() {
    // After Stop has joined both threads neither is joinable, so a stopped DSP can start again.
    if (captureThread_.joinable() || signalThread_.joinable()) {
        return;
    }
    // Without this reset, the stop event left set by the last Stop would end both new threads at
    // once.
    ResetEvent(stopEvent_);
    // The count is raised before the threads start, and each thread lowers it by one as it ends.
    runningThreads_.fetch_add(2);
    captureThread_ = std::thread([this] {
        NameThisThread("cdv-capture");
        CaptureThread();
    });
    signalThread_ = std::thread([this] {
        NameThisThread("cdv-signal");
        SignalThread();
    });
}

void CDspDevice::Stop() {
    SetEvent(stopEvent_);
    // The stop event is set before the joins, so both waits wake and end.
    for (std::thread* thread : {&captureThread_, &signalThread_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    StopAudio();
    // Channels close only after the capture thread has ended, so no frame reaches a closed
    // channel.
    for (auto& channel : channels_) {
        if (channel) {
            channel->Close();
        }
    }
}

void CDspDevice::StopAudio() {
    if (audio_) {
        audio_->Stop();
    }
}

void CDspDevice::CaptureThread() {
    CaptureReply reply;
    if (DeviceControl(handle_, code::kStartCapture, &reply, sizeof reply, &reply, sizeof reply)) {
        reply_ = reply;
        // Index 1 is frameEvent_. A stop (index 0) or any other wait result ends the loop.
        while (WaitForAnyEvent({stopEvent_, frameEvent_}, kWaitForever) == 1) {
            // Reset before dispatch, so a frame signalled during dispatch wakes the wait again.
            ResetEvent(frameEvent_);
            DispatchFrame();
        }
        DeviceControl(handle_, code::kStopCapture, nullptr, 0, nullptr, 0);
    }
    runningThreads_.fetch_sub(1);
}

void CDspDevice::DispatchFrame() {
    if (!channels_[1]) {
        channels_[0]->OnFrame(reply_, -1);
        return;
    }
    // Read atomically because the device may update the control block while the thread reads it.
    // With two channels, this word picks the slot.
    const std::uint32_t slot = std::atomic_ref<std::uint32_t>(reply_.controlBlock[1]).load();
    // Values above 1 drop the frame.
    if (slot <= 1) {
        channels_[slot]->OnFrame(reply_, static_cast<int>(slot));
    }
}

void CDspDevice::SignalThread() {
    constexpr int kSignalPeriodMs = 1000;
    // Each timeout is one poll, about once per second. A set stop event ends the loop.
    while (WaitForAnyEvent({stopEvent_}, kSignalPeriodMs) == kWaitTimeout) {
        const std::int32_t word = ReadSignalWord();
        // A failed read skips this period; the channels keep their last state.
        if (word < 0) {
            continue;
        }
        channels_[0]->UpdateSignalState(static_cast<std::uint32_t>(word), kNoVideoSlot0);
        if (channels_[1]) {
            channels_[1]->UpdateSignalState(static_cast<std::uint32_t>(word), kNoVideoSlot1);
        }
    }
    runningThreads_.fetch_sub(1);
}

} // namespace cadrivo
