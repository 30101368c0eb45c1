#pragma once

#include <cstdint>
#include <mutex>

namespace mavisto {

constexpr int kNoiseBuckets = 1024;

// Running estimate of the picture noise, learned from the motion histograms of the frames.
struct NoiseEstimate {
    double weight = 0.001;
    double low = 75.0;   // E1
    double high = 100.0; // E2
    double peakMean = 100.0;
    double peakMeanSquare = 10000.0;
};

// Per-frame parameters of the noise filter.
struct NoiseParameters {
    int verticalShare = 0;   // kv
    int horizontalShare = 0; // kh
    double spread = 0;       // d
    int threshold1 = 0;      // T1
    int threshold2 = 0;      // T2
    int stability = 0;       // ST' as used
    double v = 0;
    int r1 = 0;
    double w = 0;
    int r2 = 0;
    int motionCap = 0; // M
};

// motionMemory, stability and noiseReduction are the filter's MM, ST and NR; noiseReduction must not
// be 0 when the estimate drives T1 below 0.
NoiseParameters DeriveNoiseParameters(int motionMemory, int stability, int noiseReduction,
                                      const NoiseEstimate& e);

// The picture sizes the update reads.
struct NoiseFrameSizes {
    int lineLength = 0;
    int frameWidth = 0;
    int top = 0;    // second rectangle
    int bottom = 0; // second rectangle
};

// Folds one frame's histogram (smoothed in place) into the estimate.
void EstimateNoise(NoiseEstimate& estimate, std::uint32_t* histogram, int motionCap, int motionMemory,
                   const NoiseFrameSizes& sizes);

// An estimate shared by noise filters (Instance: the process-wide one); updates never interleave.
class SharedNoiseEstimate {
public:
    static SharedNoiseEstimate& Instance();
    SharedNoiseEstimate() = default;
    explicit SharedNoiseEstimate(const NoiseEstimate& start) : estimate_(start) {}
    NoiseEstimate Read();
    void Update(std::uint32_t* histogram, int motionCap, int motionMemory, const NoiseFrameSizes& sizes);

private:
    std::mutex mutex_;
    NoiseEstimate estimate_;
};

} // namespace mavisto
