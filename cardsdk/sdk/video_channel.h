#pragma once

#include "audio/wave_out.h"
#include "carddriver/card_driver.h"
#include "carddriver/event_table.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cadrivo {

class CDspDevice;

// One capture channel: frames from its DSP's capture thread are taken while it is open, copied for
// compression by the frame-skip rule and handed to its compression thread; audio blocks from its
// DSP's audio reader go to playback and to the audio consumer; the signal thread's readings settle
// into its signal state.
class CVideoChannel {
public:
    explicit CVideoChannel(CDspDevice& dsp);
    ~CVideoChannel();
    CVideoChannel(const CVideoChannel&) = delete;
    CVideoChannel& operator=(const CVideoChannel&) = delete;

    // Stores the frame geometry, sizes the work frames from it and starts the compression thread.
    void Attach(int number, int width, int height, std::uint32_t standard);
    // Opens the playback output (a channel without one still opens) and takes frames.
    bool Open();
    void Close();
    bool IsOpen() const { return open_.load(); }

    int Number() const { return number_.load(); }
    void SetNumber(int number) { number_.store(number); }
    CDspDevice& Dsp() const { return dsp_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    void SetReducedRate() { reducedRate_ = true; }
    bool ReducedRate() const { return reducedRate_; }
    void BindAudio() { noAudio_ = false; }
    bool HasAudio() const { return !noAudio_; }

    // Compression takes one frame and skips the next mask frames: 2^n − 1, or 2^(n−1) − 1 at the
    // reduced rate; the shift count is taken modulo 32.
    void SetSkipDegree(int degree);
    std::uint32_t SkipMask() const { return skipMask_.load(); }

    void StartCompress();
    void StopCompress();

    // Where each compressed frame goes (the encoder); runs on the compression thread under the
    // encoder lock with the filtered work frame.
    using FrameConsumer = std::function<void(const std::uint8_t* frame, std::size_t size)>;
    void SetFrameConsumer(FrameConsumer consumer);

    // A frame of the DSP; slot −1 for a one-channel DSP. Runs on the capture thread.
    void OnFrame(const carddriver::CaptureReply& reply, int slot);

    // Audio. The playback output (the wave mapper) is open from Open to Close; the volume is kept
    // for the host and does not change the playback level.
    bool OpenAudioOut();
    void CloseAudioOut();
    bool AudioOutOpen() const { return audioOutOpen_.load(); }
    void SetVolume(int volume) { volume_.store(volume); }
    int Volume() const { return volume_.load(); }
    // A consumer of the channel's audio (recording, pre-recording, the HTTP server) wants it; false
    // when the channel has no audio. The driver's stream runs from the first want on.
    bool EnableAudioCapture();
    void ReleaseAudioCapture() { audioWanted_.store(false); }
    void SetPlayback(bool on);
    bool PlaybackOn() const { return playbackOn_.load(); }

    // Where wanted audio goes, one 1000-byte record at a time: first a silence record for every
    // block the driver dropped before this one, then the block. Runs on the audio reader under the
    // audio-routing lock.
    using AudioConsumer = std::function<void(const std::uint8_t* record, std::size_t size, bool silence)>;
    void SetAudioConsumer(AudioConsumer consumer);
    // Block `index` of the DSP's audio function's ring and the count of blocks the driver dropped
    // just before it. Runs on the audio reader.
    void OnAudioBlock(std::uint32_t missedBlocks, const std::uint8_t* block, std::uint32_t index);

    // Signal: a reading of the DSP's signal word (mask 0x80 slot 0, 0x40 slot 1) moves the state
    // (lost, present, or changing until a new reading has repeated six times); every change goes
    // to the listener. Runs on the signal thread.
    enum SignalState { kSignalLost = 0, kSignalPresent = 1, kSignalChanging = 2 };
    using SignalListener = std::function<void(int channel, int state)>;
    void SetSignalListener(SignalListener listener);
    int UpdateSignalState(std::uint32_t signalWord, std::uint32_t mask);
    int SignalStateNow() const { return signalState_.load(); }

private:
    void CopyFrame(const carddriver::CaptureReply& reply, bool fullSize, std::uint32_t bufferIndex);
    void CompressThread();
    void JoinCompressThread();

    CDspDevice& dsp_;
    std::atomic<int> number_{0};
    int width_ = 0;
    int height_ = 0;
    std::uint32_t standard_ = 0;
    bool reducedRate_ = false;
    bool noAudio_ = true;
    std::atomic<bool> open_{false};
    std::atomic<bool> compressing_{false};

    // Audio.
    std::atomic<bool> driverAudioOn_{false};
    std::atomic<bool> audioWanted_{false};
    std::atomic<bool> playbackOn_{false};
    std::atomic<bool> audioOutOpen_{false};
    std::atomic<int> volume_{0};
    std::recursive_mutex playbackLock_;
    // Under the playback lock: the output and a header per block of the driver's ring.
    zv::audio::HWAVEOUT waveOut_ = nullptr;
    zv::audio::WAVEHDR headers_[carddriver::kAudioBlocks] = {};
    std::recursive_mutex audioRoutingLock_;
    AudioConsumer audioConsumer_; // under the audio-routing lock

    // Signal (signal thread only, but for the state).
    std::atomic<int> signalState_{kSignalPresent};
    int signalCandidate_ = 1;
    int signalCounter_ = 0;
    std::mutex listenerLock_;
    SignalListener signalListener_;
    std::atomic<std::uint32_t> skipMask_{0};
    std::uint32_t skipCountdown_ = 0; // capture thread only

    std::recursive_mutex encoderLock_;
    std::vector<std::uint8_t> workFrame_;
    std::vector<std::uint8_t> previousFrame_;
    bool havePrevious_ = false;
    FrameConsumer consumer_;

    carddriver::EventHandle compressStop_;
    carddriver::EventHandle frameReady_;
    std::thread compressThread_;
};

} // namespace cadrivo
