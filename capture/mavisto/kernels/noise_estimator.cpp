/*
 * Turns each frame's motion histogram into a running noise estimate, and derives the noise
 * filter's per-frame parameters from that estimate. EstimateNoise smooths the histogram in place
 * and finds a low bucket and a falling peak. It blends them into the estimate's low and high, with
 * a sample weight that shrinks when the peak is weak. DeriveNoiseParameters reads low and high to
 * set the shares, thresholds, reciprocals and motion cap. SharedNoiseEstimate keeps one estimate
 * behind a mutex, so filters read copies and fold in their histograms one at a time.
 */
#include "kernels/noise_estimator.h"

#include <algorithm>
#include <cmath>

namespace mavisto {
namespace {

int Round(double x) {
    return static_cast<int>(x + 0.5);
} // halves up, toward zero after the shift

// Median of three: for 7, 2, 5 it is max(min(7, 2), min(7, 5)) = max(2, 5) = 5.
std::uint32_t Median3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

} // namespace

NoiseParameters DeriveNoiseParameters(int motionMemory, int stability, int noiseReduction,
                                      const NoiseEstimate& e) {
    NoiseParameters p;
    const double mm = motionMemory, nr = noiseReduction;
    // The shares are 16.16 values. For MM 150, sqrt(4) = 2 gives a = 0.5, so verticalShare is
    // 32768 and horizontalShare (a squared) is 16384.
    const double a = (std::sqrt(1.0 + mm / 50.0) - 1.0) / 2.0;
    p.verticalShare = static_cast<int>(65536.0 * a);
    p.horizontalShare = static_cast<int>(65536.0 * (a * a));

    // The default estimate (high 100, low 75) gives 25 x sqrt(1.25), about 27.95. The fallback
    // resets d so that high - 2d is exactly 1, and d is never below 5.
    double d = (e.high - e.low) * std::sqrt(e.high / 80.0);
    if (e.high - d <= e.low && e.high - 2.0 * d < 1.0) {
        d = (e.high - 1.0) / 2.0;
    }
    d = std::max(d, 5.0);
    p.spread = d;

    const double base = e.high - 2.0 * d + nr * d / 12.5 * stability / 100.0;
    p.threshold1 = Round(base);
    p.stability = stability;
    // A negative T1 is clamped to 0. The stability is then solved so the same base expression is
    // exactly 0: (2d - E2) x 1250 / (NR x d).
    if (p.threshold1 < 0) {
        p.threshold1 = 0;
        p.stability = Round((2.0 * d - e.high) * 1250.0 / (nr * d));
    }
    const double st = p.stability;
    p.threshold2 = std::max(0, Round((e.high - 2.0 * d + nr * d / 12.5 * st / 100.0) * 0.3));
    p.v = std::max(3.0, nr * d / 12.5 * (100.0 - st) / 100.0);
    // Reciprocals in 16.16, rounded by the added half: v = 3 gives (1.5 + 65536) / 3, truncated to
    // 21845.
    p.r1 = static_cast<int>((p.v / 2.0 + 65536.0) / p.v);
    p.w = std::max(4.0, nr * d * 1.3 / 12.5 * (100.0 - st) / 100.0);
    p.r2 = static_cast<int>((p.w / 2.0 + 65536.0) / p.w);
    if (motionMemory == 0) {
        p.motionCap = 32767;
    } else {
        // 100 / motionMemory is an integer quotient (MM 30 gives 3). The cap saturates at 32767,
        // the value MM 0 also gets.
        const double cap = (p.v + e.low + 8.0 * d) * (100 / motionMemory) + 25.0;
        p.motionCap = cap >= 32767.0 ? 32767 : static_cast<int>(cap);
    }
    return p;
}

void EstimateNoise(NoiseEstimate& e, std::uint32_t* h, int motionCap, int motionMemory,
                   const NoiseFrameSizes& sizes) {
    // Runs left to right in place, so each median sees the already-smoothed left neighbour. The
    // first and last buckets keep their counts.
    for (int i = 1; i < kNoiseBuckets - 1; ++i) {
        h[i] = Median3(h[i - 1], h[i], h[i + 1]);
    }
    const auto at = [h](int i) {
        return i < kNoiseBuckets ? h[i] : 0u;
    };
    // Widened so (MM + 1) x M cannot overflow int.
    const long long memoryCap = static_cast<long long>(motionMemory + 1) * motionCap / 100;
    const int limit = static_cast<int>(std::min<long long>(1007, memoryCap));

    int low = 0;
    int from = limit + 1;
    std::uint64_t sum = 0;
    // low is the first bucket holding at least 6 counts once the running sum passes one line
    // length. If there is none, low stays 0 and the peak search starts past the limit.
    for (int i = 0; i <= limit; ++i) {
        sum += h[i];
        if (h[i] >= 6 && sum > static_cast<std::uint64_t>(std::max(sizes.lineLength, 0))) {
            low = i;
            from = i;
            break;
        }
    }

    int peak = kNoiseBuckets; // where the search stopped
    for (int i = from; i < kNoiseBuckets; ++i) {
        // A peak is a bucket of at least 5 whose counts fall away at distances 1, 4 and 16. If
        // none is found, peak stays kNoiseBuckets, which gives peakIndex 0 and u 0.
        if (h[i] >= 5 && at(i + 1) < h[i] && at(i + 4) <= at(i + 1) && at(i + 16) <= at(i + 4)) {
            peak = i;
            break;
        }
    }
    double u = 0.0;
    const int peakIndex = peak < kNoiseBuckets ? peak : 0;
    if (peak < kNoiseBuckets) {
        const double i = peak;
        e.peakMean = 0.8 * e.peakMean + 0.2 * i;
        e.peakMeanSquare = 0.8 * e.peakMeanSquare + 0.2 * (i * i);
        if (e.peakMeanSquare < 0.999) {
            e.peakMeanSquare = 0.999;
        }
        const double spread =
            std::max((e.peakMeanSquare - e.peakMean * e.peakMean) / e.peakMeanSquare, 0.000001);
        const double n = static_cast<double>(sizes.frameWidth * ((sizes.bottom - sizes.top) / 2 + 2));
        const double c = std::min(8.0 / (std::sqrt(spread) * std::sqrt(n)), 0.999999);
        // u is capped at 1 before the fourth power, so the sample weight lies in [0, 0.008]. A
        // peak at or past the memory cap counts a fifth.
        u = std::min(1.0, std::sqrt(i) * h[peak] / n * 50.0 * c);
        u = u * u * u * u * 0.008;
    }
    if (peak >= memoryCap) {
        u = 0.2 * u;
    }
    const double w = e.weight;
    e.low = (w * e.low + u * low) / (w + u);
    e.high = (w * e.high + u * peakIndex) / (w + u);
    // At confidence 1 the weight stays w. At 0 it becomes (w squared + (u / 0.008) x u) / (w + u).
    // With u = 0, low, high and weight all stay unchanged.
    double confidence = std::max(0.0, 1.0 - (e.high - peakIndex) * (e.high - peakIndex) / e.high);
    if (u / 0.008 < w) {
        confidence = 0.0;
    }
    e.weight = w * confidence + (1.0 - confidence) * (w * w) / (w + u) +
               (1.0 - confidence) * (u / 0.008) * u / (w + u);
}

SharedNoiseEstimate& SharedNoiseEstimate::Instance() {
    static SharedNoiseEstimate instance;
    return instance;
}

NoiseEstimate SharedNoiseEstimate::Read() {
    std::lock_guard lock(mutex_);
    return estimate_;
}

void SharedNoiseEstimate::Update(std::uint32_t* histogram, int motionCap, int motionMemory,
                                 const NoiseFrameSizes& sizes) {
    // The lock also covers the in-place smoothing of the caller's histogram.
    std::lock_guard lock(mutex_);
    EstimateNoise(estimate_, histogram, motionCap, motionMemory, sizes);
}

} // namespace mavisto
