#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace cadrivo {

using CopyRoutine = void* (*)(void*, const void*, std::size_t);

// The parameter record of the weave and the temporal filter.
struct FrameJob {
    std::uint32_t tag = 0;         // 2020 in a channel's deinterlace job, 2 in filter jobs
    std::uint8_t* first = nullptr; // the filter works on it in place
    std::uint32_t flags = 0;       // kStartsWithSecond | kEndsWithSecond
    std::uint32_t unused1 = 0;
    const std::uint8_t* second = nullptr;
    std::uint32_t word = 0;
    std::uint32_t unused2 = 0;
    std::uint32_t lineLength = 0; // bytes
    std::uint32_t lineCount = 0;
    std::uint32_t sourceStride = 0; // bytes
    std::uint8_t* destination = nullptr;
    std::uint32_t destinationStride = 0;
    CopyRoutine copy = nullptr;
};

inline constexpr std::uint32_t kStartsWithSecond = 1; // output begins with line 0 of the second picture
inline constexpr std::uint32_t kEndsWithSecond = 2;   // output ends with the second picture's next line

enum class KernelVariant { Isse, ThreeDNow, Mmx };

// The variant the flag word selects: SSE or extended MMX, else 3DNow, else MMX.
KernelVariant VariantFor(std::uint32_t cpuFlags);

// Calls run(std::integral_constant<KernelVariant, V>{}) with the variant V the flag word selects.
template <typename Run>
void WithVariant(std::uint32_t cpuFlags, Run&& run) {
    switch (VariantFor(cpuFlags)) {
    case KernelVariant::Isse:
        run(std::integral_constant<KernelVariant, KernelVariant::Isse>{});
        break;
    case KernelVariant::ThreeDNow:
        run(std::integral_constant<KernelVariant, KernelVariant::ThreeDNow>{});
        break;
    case KernelVariant::Mmx:
        run(std::integral_constant<KernelVariant, KernelVariant::Mmx>{});
        break;
    }
}

// The process's CPU flag word, detected by DetectCpuFlagWord (a test may set any word).
std::uint32_t CpuFlagWord();
void SetCpuFlagWord(std::uint32_t flags);
void DetectCpuFlagWord();

// Motion-adaptive weave of the two fields of a full-size frame; 1.
int Deinterlace(const FrameJob& job);
// Temporal noise filter of the first picture against the second (the previous output); 1000.
int FilterFrame(const FrameJob& job);
// The same filter of source against previous (the previous output) whose result goes both to output and
// into previous; source may be output. The bytes of a line past its last whole group are source's. Lines
// of lineLength bytes, stride bytes apart in all three.
void FilterFrameInto(const std::uint8_t* source, std::uint8_t* previous, std::uint8_t* output,
                     std::size_t lineLength, std::size_t lineCount, std::size_t stride);

// Packed rows: width × 2 bytes of YUY2, width × 3 of RGB; width is even.
void Yuy2ToRgb24(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void Yuy2ToBgr24(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void Rgb24ToYuy2(const std::uint8_t* source, std::uint8_t* destination, int width, int height);

} // namespace cadrivo
