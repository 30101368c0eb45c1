#pragma once

// Synthetic YUY2 pictures of the simulated card.

#include <cstddef>
#include <cstdint>

namespace carddriver {

enum class Pattern { ColourBars, MovingBox, InterlacedEdge, Black };

// The pattern of a card input: 0 colour bars, 1 moving box, 2 interlaced fields, 3 black.
Pattern PatternOfInput(std::uint32_t input);

// Paints lines firstLine, firstLine + lineStep, ... of a width × frameHeight picture into consecutive
// rows of dst (stride bytes apart); the frame counter is stamped into line 0 (32 pixels, one bit each).
void PaintFrame(std::uint8_t* dst, std::size_t stride, unsigned width, unsigned frameHeight,
                unsigned firstLine, unsigned lineStep, Pattern pattern, std::uint32_t counter);

// The counter stamped into a picture's line 0.
std::uint32_t ReadFrameCounter(const std::uint8_t* line0);

// One block of 8-bit PCM (8000 samples per second) of a 500 Hz tone; phase counts samples.
void PaintToneBlock(std::uint8_t* dst, std::size_t size, std::uint64_t& phase);

} // namespace carddriver
