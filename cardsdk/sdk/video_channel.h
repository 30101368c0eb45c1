#pragma once

#include <atomic>
#include <cstdint>

namespace cadrivo {

class CDspDevice;

// One capture channel: its number, its DSP and the frame-skip rule.
class CVideoChannel {
public:
    explicit CVideoChannel(CDspDevice& dsp) : dsp_(dsp) {}

    void Attach(int number, int width, int height, std::uint32_t standard);
    int Number() const { return number_; }
    void SetNumber(int number) { number_ = number; }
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
    std::uint32_t SkipMask() const { return skipMask_.load(std::memory_order_relaxed); }

private:
    CDspDevice& dsp_;
    int number_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t standard_ = 0;
    bool reducedRate_ = false;
    bool noAudio_ = true;
    std::atomic<std::uint32_t> skipMask_{0};
};

} // namespace cadrivo
