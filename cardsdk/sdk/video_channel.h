#pragma once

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
// compression by the frame-skip rule and handed to its compression thread.
class CVideoChannel {
public:
    explicit CVideoChannel(CDspDevice& dsp);
    ~CVideoChannel();
    CVideoChannel(const CVideoChannel&) = delete;
    CVideoChannel& operator=(const CVideoChannel&) = delete;

    // Stores the frame geometry, sizes the work frames from it and starts the compression thread.
    void Attach(int number, int width, int height, std::uint32_t standard);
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
    // The latest signal reading of the DSP (true = video present).
    void UpdateSignalState(bool present) { signalPresent_.store(present); }
    bool SignalPresent() const { return signalPresent_.load(); }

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
    std::atomic<bool> signalPresent_{true};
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
