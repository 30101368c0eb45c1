// The benchmarks' test picture: 720 x 576 YUY2 frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace mavisto {

constexpr int kWidth = 720, kHeight = 576;
constexpr int kPitch = 2 * kWidth; // YUY2 bytes per line
constexpr std::size_t kFrameBytes = std::size_t{kPitch} * kHeight;

// A moving picture: diagonal stripes shifted by the frame number, plus sensor noise.
inline std::vector<std::uint8_t> Yuy2Frame(int number) {
    std::mt19937 rng(static_cast<unsigned>(number));
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<std::uint8_t> frame(kFrameBytes);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kPitch; ++x) {
            const double base = (x % 2 == 0) ? 128 + 90 * (((x / 2 + y + 4 * number) / 24) % 2 ? 1 : -1)
                                             : 128 + ((x / 4 + y) % 64) - 32;
            frame[static_cast<std::size_t>(y) * kPitch + x] =
                static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0.0, 255.0));
        }
    }
    return frame;
}

} // namespace mavisto
