#include "carddriver/sim_frames.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace carddriver {
namespace {

struct Yuv {
    std::uint8_t y, u, v;
};

constexpr Yuv kBlack{16, 128, 128};
constexpr Yuv kWhite{235, 128, 128};
constexpr Yuv kGrey{128, 128, 128};
// White, yellow, cyan, green, magenta, red, blue, black (75 % bars).
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr unsigned kCounterPixels = 32;
constexpr unsigned kBoxSize = 32;

Yuv PixelAt(Pattern pattern, unsigned x, unsigned y, unsigned width, unsigned height, std::uint32_t frame) {
    switch (pattern) {
    case Pattern::ColourBars:
        // x * 8 / width picks one of eight equal-width bars: for width 320, x = 20 gives bar 0
        // (luma 180) and x = 200 gives bar 5 (luma 65).
        return kBars[x * 8 / width];
    case Pattern::MovingBox: {
        // The box moves 8 pixels right and 4 down per frame, wrapping within the room left beside
        // it. For a 160 × 96 picture at frame 3, boxX = 24 % 128 = 24 and boxY = 12 % 64 = 12. A
        // picture no larger than the box keeps it at 0.
        const unsigned boxX = width > kBoxSize ? frame * 8 % (width - kBoxSize) : 0;
        const unsigned boxY = height > kBoxSize ? frame * 4 % (height - kBoxSize) : 0;
        const bool inside = x >= boxX && x < boxX + kBoxSize && y >= boxY && y < boxY + kBoxSize;
        return inside ? kWhite : kGrey;
    }
    case Pattern::InterlacedEdge: {
        // The odd field's edge lags the even one's by 16 pixels, so woven frames comb.
        const unsigned edge = (frame * 4 + (y % 2 ? 0 : 16)) % width;
        // At frame 5 the odd lines' edge is at 20 and the even lines' edge at 36.
        return x < edge ? kWhite : kBlack;
    }
    case Pattern::Black:
        break;
    }
    return kBlack;
}

// Rows of one kind are painted alike (0 or 1): the box's rows and the others, the two fields' rows.
unsigned RowKind(Pattern pattern, unsigned y, unsigned width, unsigned height, std::uint32_t frame) {
    switch (pattern) {
    case Pattern::MovingBox: {
        const unsigned boxY = height > kBoxSize ? frame * 4 % (height - kBoxSize) : 0;
        // This must compute the same boxY as PixelAt, or rows copied from one another would differ
        // from what PixelAt paints.
        return width > 0 && y >= boxY && y < boxY + kBoxSize ? 1 : 0;
    }
    case Pattern::InterlacedEdge:
        return y % 2;
    default:
        return 0;
    }
}

} // namespace

Pattern PatternOfInput(std::uint32_t input) {
    switch (input & 3) {
    case 0:
        return Pattern::ColourBars;
    case 1:
        return Pattern::MovingBox;
    case 2:
        return Pattern::InterlacedEdge;
    default:
        return Pattern::Black;
    }
}

void PaintFrame(std::uint8_t* dst, std::size_t stride, unsigned width, unsigned frameHeight,
                unsigned firstLine, unsigned lineStep, Pattern pattern, std::uint32_t counter) {
    // Two pixels share four bytes (Y0 U Y1 V), so an odd width drops its last pixel: width 175
    // gives 348 bytes.
    const std::size_t rowBytes = width / 2 * 4;
    const std::uint8_t* painted[2] = {}; // the first row of each kind but row 0, copied for the others
    for (unsigned y = firstLine; y < frameHeight; y += lineStep, dst += stride) {
        const unsigned kind = RowKind(pattern, y, width, frameHeight, counter);
        // Row 0 is never copied and never copied from, because it carries the counter. Every later
        // row reuses the first row of its kind painted in this call.
        if (y != 0 && painted[kind] != nullptr) {
            std::memcpy(dst, painted[kind], rowBytes);
            continue;
        }
        for (unsigned x = 0; x + 1 < width; x += 2) {
            Yuv p = PixelAt(pattern, x, y, width, frameHeight, counter);
            Yuv q = PixelAt(pattern, x + 1, y, width, frameHeight, counter);
            if (y == 0 && x < kCounterPixels) {
                p.y = (counter >> x & 1) ? 235 : 16;
                q.y = (counter >> (x + 1) & 1) ? 235 : 16;
            }
            std::uint8_t* out = dst + x * 2;
            out[0] = p.y;
            // The U and V of a pair are the mean of the two pixels' chroma.
            out[1] = static_cast<std::uint8_t>((p.u + q.u) / 2);
            out[2] = q.y;
            out[3] = static_cast<std::uint8_t>((p.v + q.v) / 2);
        }
        if (y != 0) {
            painted[kind] = dst;
        }
    }
}

std::uint32_t ReadFrameCounter(const std::uint8_t* line0) {
    std::uint32_t counter = 0;
    for (unsigned x = 0; x < kCounterPixels; ++x) {
        // The threshold 128 separates the stamped 235 from 16. The loop reads the luma bytes at
        // offsets 0, 2, ..., 62.
        if (line0[x * 2] > 128) {
            counter |= 1u << x;
        }
    }
    return counter;
}

void PaintToneBlock(std::uint8_t* dst, std::size_t size, std::uint64_t& phase) {
    for (std::size_t i = 0; i < size; ++i, ++phase) {
        // 500 cycles per 8000 samples is one period every 16 samples. Taking phase modulo 8000, a
        // multiple of 16, keeps the angle small without a jump. Samples range from 64 to 192
        // around the 128 midpoint.
        const double angle = 2 * std::numbers::pi * 500.0 * static_cast<double>(phase % 8000) / 8000.0;
        dst[i] = static_cast<std::uint8_t>(128 + std::lround(64 * std::sin(angle)));
    }
}

} // namespace carddriver
