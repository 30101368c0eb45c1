/*
 * Converts packed YUY2 frames to 24-bit RGB or BGR and back, row by row. It uses the BT.601
 * studio-range coefficients and clamps every result to 0–255.
 */
#include "kernels/frame_job.h"

#include <algorithm>

namespace cadrivo {
namespace {

// The cast truncates: white, Y 235 with neutral chroma, gives 1.164 × 219 = 254.9 and so 254.
std::uint8_t Clamp(double value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

template <bool Bgr>
void FromYuy2(const std::uint8_t* source, std::uint8_t* destination, int width, int height) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = source + std::size_t(row) * width * 2;
        std::uint8_t* d = destination + std::size_t(row) * width * 3;
        for (int j = 0; j < width; ++j, d += 3) {
            const int at = 2 * j;
            // Each pixel pair shares the bytes Y0 U Y1 V. An even pixel finds U after its Y and V
            // two bytes later; an odd pixel finds U before its Y and V after it.
            const int u = (j % 2 == 0 ? s[at + 1] : s[at - 1]) - 128;
            const int v = (j % 2 == 0 ? s[at + 3] : s[at + 1]) - 128;
            const double base = 1.164 * (s[at] - 16);
            const std::uint8_t red = Clamp(base + 1.596 * v);
            const std::uint8_t green = Clamp(base - 0.392 * u - 0.813 * v);
            const std::uint8_t blue = Clamp(base + 2.017 * u);
            d[0] = Bgr ? blue : red;
            d[1] = green;
            d[2] = Bgr ? red : blue;
        }
    }
}

} // namespace

void Yuy2ToRgb24(const std::uint8_t* source, std::uint8_t* destination, int width, int height) {
    FromYuy2<false>(source, destination, width, height);
}

void Yuy2ToBgr24(const std::uint8_t* source, std::uint8_t* destination, int width, int height) {
    FromYuy2<true>(source, destination, width, height);
}

void Rgb24ToYuy2(const std::uint8_t* source, std::uint8_t* destination, int width, int height) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = source + std::size_t(row) * width * 3;
        std::uint8_t* d = destination + std::size_t(row) * width * 2;
        for (int j = 0; j < width; ++j, s += 3, d += 2) {
            const double r = s[0], g = s[1], b = s[2];
            d[0] = Clamp(0.257 * r + 0.504 * g + 0.098 * b + 16);
            // Chroma is not averaged: even pixels store the U of their own colour, and odd pixels
            // store the V of theirs.
            d[1] = j % 2 == 0 ? Clamp(0.439 * b - 0.148 * r - 0.291 * g + 128)
                              : Clamp(0.439 * r - 0.368 * g - 0.071 * b + 128);
        }
    }
}

} // namespace cadrivo
