/*
 * Runs the audio reader for one device. Start sends the init record and launches a thread that
 * waits on the data and stop events. For each data event it reads the next block index and the
 * missed count from the driver's control block, passes the block to the channel and advances the
 * index. Stop signals the thread and joins it, and the thread stops the driver's stream on its way
 * out.
 */
#include "sdk/audio_device.h"

#include "sdk/device_io.h"
#include "sdk/thread_name.h"
#include "sdk/video_channel.h"

namespace cadrivo {

using namespace carddriver;

namespace {

// Word indexes into the control block that the driver shares.
constexpr int kNextBlockWord = 1;
constexpr int kMissedWord = 2;

// The words are read and written atomically, since the driver updates the same memory.
std::atomic_ref<std::uint32_t> ControlWord(const AudioReply& reply, int index) {
    return std::atomic_ref<std::uint32_t>(reply.controlBlock[index]);
}

} // namespace

CAudioDevice::CAudioDevice(DeviceHandle handle)
    : handle_(handle), dataEvent_(CreateEvent(true)), stopEvent_(CreateEvent(true)) {}

CAudioDevice::~CAudioDevice() {
    Stop();
    CloseDevice(handle_);
    CloseEvent(dataEvent_);
    CloseEvent(stopEvent_);
}

bool CAudioDevice::QueryLocation(int& bus, int& slot, int& function) const {
    return cadrivo::QueryLocation(handle_, code::kAudioLocation, kFirstAudioDevice, bus, slot, function);
}

bool CAudioDevice::Start(CVideoChannel& channel) {
    // Joins any earlier reader before the events are reset, so a new reader never inherits its
    // signals.
    Stop();
    channel_ = &channel;
    AudioInitRecord record;
    record.dataEvent = dataEvent_;
    DeviceWrite(handle_, &record, sizeof record);
    ResetEvent(stopEvent_);
    ResetEvent(dataEvent_);
    running_.store(true);
    stopped_.store(false);
    reader_ = std::thread([this] {
        NameThisThread("cdv-audio");
        ReaderThread();
    });
    return true;
}

void CAudioDevice::Stop() {
    if (reader_.joinable()) {
        SetEvent(stopEvent_);
        reader_.join();
    }
}

bool CAudioDevice::StartStream() {
    std::lock_guard lock(lock_);
    // Refused once the reader has ended. The check and reply_ share lock_ with the reader's exit.
    if (stopped_.load()) {
        return false;
    }
    AudioReply reply;
    if (!DeviceControl(handle_, code::kStartAudio, &reply, sizeof reply, &reply, sizeof reply)) {
        return false;
    }
    reply_ = reply;
    return true;
}

void CAudioDevice::StopStream() {
    DeviceControl(handle_, code::kStopAudio, nullptr, 0, nullptr, 0);
}

void CAudioDevice::ReaderThread() {
    // Index 1 is the data event. The stop event, or any other result, ends the loop.
    while (WaitForAnyEvent({stopEvent_, dataEvent_}, kWaitForever) == 1) {
        ResetEvent(dataEvent_);
        std::lock_guard lock(lock_);
        if (reply_.controlBlock == nullptr) {
            continue;
        }
        // The index is taken modulo kAudioBlocks, so an out-of-range value from the driver still
        // selects a block.
        const std::uint32_t index = ControlWord(reply_, kNextBlockWord).load() % kAudioBlocks;
        const std::uint32_t missed = ControlWord(reply_, kMissedWord).load();
        channel_->OnAudioBlock(missed, reply_.blocks[index], index);
        // Clears the missed count, then advances to the next block, wrapping at kAudioBlocks.
        ControlWord(reply_, kMissedWord).store(0);
        ControlWord(reply_, kNextBlockWord).store((index + 1) % kAudioBlocks);
    }
    {
        std::lock_guard lock(lock_);
        // Setting stopped_ under lock_ means no StartStream can succeed after the stream is
        // stopped below.
        stopped_.store(true);
    }
    StopStream();
    running_.store(false);
}

} // namespace cadrivo
