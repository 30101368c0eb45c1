/*
 * Test fixtures for the deinterlacer: FieldSet allocates four zeroed field pictures and an output
 * frame, then gives their buffers to a DeinterlaceBlock, so the block reads and writes the
 * vectors' storage directly. Tests fill lines through Line, FillLine or Randomise, run a kernel on
 * Info(), and compare OutLine with PictureLine or with expected bytes. The vectors must keep their
 * storage after construction, because the block holds their data pointers.
 */
#pragma once

#include "cpu/cpu_features.h"
#include "kernels/deinterlace_info.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace mavisto::testing {

using Bytes = std::vector<std::uint8_t>;

// Draws each byte from rng in order, so a fixed seed gives the same bytes on every run, and later
// draws depend on how many bytes were drawn before.
inline Bytes RandomBytes(std::size_t n, std::mt19937& rng) {
    Bytes b(n);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(byte(rng));
    }
    return b;
}

// Four field pictures (history 0..3, fields stored line after line) and an output frame, wired into a
// DeinterlaceBlock. History 0 and 2 have `newestFlags`, 1 and 3 the other parity.
struct FieldSet {
    int lineLength;
    int fieldHeight;
    Bytes pictures[4];
    Bytes output;
    DeinterlaceBlock block;

    FieldSet(int lineLength, int fieldHeight, std::int32_t newestFlags,
             std::uint32_t cpuFlags = cpu::kCpuSse | cpu::kCpuSse2)
        : lineLength(lineLength), fieldHeight(fieldHeight) {
        for (auto& p : pictures) {
            p.assign(static_cast<std::size_t>(lineLength) * fieldHeight, 0);
        }
        // The output interleaves both fields, so it has 2 × fieldHeight lines. Filling it with
        // 0xEE lets a test see any line the kernel left unwritten.
        output.assign(static_cast<std::size_t>(lineLength) * 2 * fieldHeight, 0xEE);
        block.Reset(cpuFlags);
        // Pictures and output are packed with no padding, so every line starts lineLength bytes
        // after the previous one.
        block.SetGeometry(lineLength, lineLength / 2, 2 * fieldHeight, lineLength, lineLength);
        // Any newestFlags other than kFieldOdd makes the other-parity fields odd.
        const std::int32_t other = newestFlags == kFieldOdd ? kFieldEven : kFieldOdd;
        // Pushed from history 3 down to 0, so history 0 is the last field the block receives.
        for (int h = 3; h >= 0; --h) {
            block.PushField(pictures[h].data(), h % 2 == 0 ? newestFlags : other);
        }
        block.SetOutput(output.data());
    }

    // Points into the block, so it is valid only while this FieldSet lives.
    const DeinterlaceInfo* Info() const { return &block.Info(); }
    std::uint8_t* Line(int history, int j) { return pictures[history].data() + j * lineLength; }
    const std::uint8_t* Out(int k) const { return output.data() + k * lineLength; }
    Bytes OutLine(int k) const { return Bytes(Out(k), Out(k) + lineLength); }
    Bytes PictureLine(int history, int j) const {
        const auto* p = pictures[history].data() + j * lineLength;
        return Bytes(p, p + lineLength);
    }
    // Sets every pixel of a picture line to (luma, chroma).
    void FillLine(int history, int j, int luma, int chroma) {
        // Even byte offsets get luma and odd ones chroma. For lineLength 8 that puts luma at bytes
        // 0, 2, 4 and 6.
        for (int i = 0; i < lineLength; ++i) {
            Line(history, j)[i] = static_cast<std::uint8_t>(i % 2 == 0 ? luma : chroma);
        }
    }
    void Randomise(std::mt19937& rng) {
        for (auto& p : pictures) { // in place: the block points at these buffers
            const Bytes random = RandomBytes(p.size(), rng);
            std::copy(random.begin(), random.end(), p.begin());
        }
    }
};

} // namespace mavisto::testing
