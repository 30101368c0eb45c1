#include "sdk/dsp_device.h"
#include "sdk/video_channel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace cadrivo {

using namespace carddriver;
namespace wave = zv::audio;

namespace {

constexpr int kInitialVolume = 0x3FFF;
// PCM, one channel, 8000 samples per second, 8 bits.
constexpr wave::WAVEFORMATEX kPlaybackFormat{wave::WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
// A header still playing at close gets 100 × 10 ms.
constexpr int kHeaderPolls = 100;
constexpr auto kHeaderPoll = std::chrono::milliseconds(10);
// Silence records stand in for dropped blocks, up to a minute of them.
constexpr std::uint32_t kMaxSilenceRecords = 480;
constexpr std::uint8_t kSilenceLevel = 0x82;

const std::uint8_t* SilenceBlock() {
    static const auto block = [] {
        std::array<std::uint8_t, kAudioBlockSize> b;
        b.fill(kSilenceLevel);
        return b;
    }();
    return block.data();
}

// The output's thread marks headers done while the channel looks at them.
wave::DWORD FlagsOf(wave::WAVEHDR& header) {
    return std::atomic_ref<wave::DWORD>(header.dwFlags).load();
}

} // namespace

bool CVideoChannel::OpenAudioOut() {
    std::lock_guard lock(playbackLock_);
    if (waveOut_ == nullptr) {
        wave::HWAVEOUT opened = nullptr;
        if (wave::waveOutOpen(&opened, wave::WAVE_MAPPER, &kPlaybackFormat, 0, 0, wave::CALLBACK_NULL) !=
            wave::MMSYSERR_NOERROR) {
            return false;
        }
        waveOut_ = opened;
        for (auto& header : headers_) {
            header = {};
            header.dwBufferLength = kAudioBlockSize;
        }
        volume_.store(kInitialVolume);
    }
    audioOutOpen_.store(true);
    return true;
}

// Lets every written block play out (a stuck one at most a second), then closes the output.
void CVideoChannel::CloseAudioOut() {
    std::lock_guard lock(playbackLock_);
    if (waveOut_ == nullptr) {
        return;
    }
    bool stuck = false;
    for (auto& header : headers_) {
        for (int poll = 0; poll < kHeaderPolls && (FlagsOf(header) & wave::WHDR_INQUEUE); ++poll) {
            std::this_thread::sleep_for(kHeaderPoll);
        }
        stuck = stuck || (FlagsOf(header) & wave::WHDR_INQUEUE);
    }
    if (stuck) {
        wave::waveOutReset(waveOut_);
    }
    for (auto& header : headers_) {
        if (FlagsOf(header) & wave::WHDR_PREPARED) {
            wave::waveOutUnprepareHeader(waveOut_, &header, sizeof header);
        }
    }
    wave::waveOutClose(waveOut_);
    waveOut_ = nullptr;
    audioOutOpen_.store(false);
}

bool CVideoChannel::EnableAudioCapture() {
    if (!HasAudio()) {
        return false;
    }
    audioWanted_.store(true);
    if (!driverAudioOn_.exchange(true)) {
        dsp_.Audio()->StartStream();
    }
    return true;
}

void CVideoChannel::SetPlayback(bool on) {
    if (on) {
        if (!HasAudio()) {
            return;
        }
        playbackOn_.store(true);
        if (!driverAudioOn_.exchange(true)) {
            dsp_.Audio()->StartStream();
        }
        return;
    }
    // The stream keeps running for a consumer that wants the audio.
    if (playbackOn_.exchange(false) && !audioWanted_.load()) {
        dsp_.Audio()->StopStream();
        driverAudioOn_.store(false);
    }
}

void CVideoChannel::SetAudioConsumer(AudioConsumer consumer) {
    std::lock_guard lock(audioRoutingLock_);
    audioConsumer_ = std::move(consumer);
}

void CVideoChannel::OnAudioBlock(std::uint32_t missedBlocks, const std::uint8_t* block, std::uint32_t index) {
    if (!driverAudioOn_.load()) {
        return;
    }
    {
        std::lock_guard lock(playbackLock_);
        wave::WAVEHDR& header = headers_[index % kAudioBlocks];
        // A header still queued means the output is a whole ring behind: the block is skipped.
        if (playbackOn_.load() && waveOut_ != nullptr && !(FlagsOf(header) & wave::WHDR_INQUEUE)) {
            if (FlagsOf(header) & wave::WHDR_PREPARED) {
                wave::waveOutUnprepareHeader(waveOut_, &header, sizeof header);
            }
            header.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(block));
            header.dwBufferLength = kAudioBlockSize;
            wave::waveOutPrepareHeader(waveOut_, &header, sizeof header);
            wave::waveOutWrite(waveOut_, &header, sizeof header);
        }
    }
    if (!audioWanted_.load()) {
        return;
    }
    std::lock_guard lock(audioRoutingLock_);
    auto deliver = [&](const std::uint8_t* record, bool silence) {
        RouteAudio(record);
        if (audioConsumer_) {
            audioConsumer_(record, kAudioBlockSize, silence);
        }
    };
    for (std::uint32_t i = 0; i < std::min(missedBlocks, kMaxSilenceRecords); ++i) {
        deliver(SilenceBlock(), true);
    }
    deliver(block, false);
}

} // namespace cadrivo
