#pragma once

#include "kernels/deinterlace_info.h"
#include "kernels/noise_estimator.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace mavisto {

// 16-byte aligned blocks; AlignedFree ignores null.
void* AlignedAlloc(std::size_t n);
void AlignedFree(void* p);

// Temporal noise reduction of the newest field picture, in place.
class CAdaptiveNoise {
public:
    // Every filter of the process shares one estimate unless given its own.
    explicit CAdaptiveNoise(SharedNoiseEstimate& estimate = SharedNoiseEstimate::Instance())
        : estimate_(estimate) {}
    virtual ~CAdaptiveNoise() { ReleaseBuffers(); }
    CAdaptiveNoise(const CAdaptiveNoise&) = delete;
    CAdaptiveNoise& operator=(const CAdaptiveNoise&) = delete;

    // 0 or below switches the filter off.
    void SetNoiseReduction(int value) { noiseReduction_ = value; }
    int NoiseReduction() const { return noiseReduction_; }
    void ReleaseBuffers();

    // Filters history 0 against history 1 (progressive) or history 2; returns 1000.
    int Filter(const DeinterlaceInfo* info);
    // The same with plain scalar pixel loops (reference for the SIMD ones).
    int FilterScalar(const DeinterlaceInfo* info);

private:
    template <bool Simd>
    int FilterWith(const DeinterlaceInfo* info);

    SharedNoiseEstimate& estimate_;
    std::uint8_t* state_ = nullptr;
    std::uint32_t* histogram_ = nullptr;
    int motionMemory_ = 83;
    int stability_ = 20;
    int noiseReduction_ = 35;
    int pitchSeen_ = 0;
    int fieldHeightSeen_ = 0;
};

// Owns a noise filter object between stream start and stop.
class DenoiseHost {
public:
    void Start();
    void Stop();
    void SetValue(int value) { noise_.SetNoiseReduction(value); }

private:
    std::mutex mutex_;
    CAdaptiveNoise noise_;
    bool started_ = false;
};

} // namespace mavisto
