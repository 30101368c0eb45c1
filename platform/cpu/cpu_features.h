#pragma once

#include <cstdint>

namespace cpu {

// Bits of the CPU flag word.
enum CpuFeature : std::uint32_t {
    kCpuIdWorks = 0x1,
    kCpuStandardLeaf = 0x2,
    kCpuExtendedLeaf = 0x4,
    kCpuTsc = 0x10,
    kCpuMmx = 0x20,
    kCpuCmov = 0x40,
    kCpu3DNow = 0x80,
    kCpu3DNowExt = 0x100,
    kCpuMmxExt = 0x200,
    kCpuSseFp = 0x400,
    kCpuK6Mtrr = 0x800,
    kCpuMtrr = 0x1000,
    kCpuSse = 0x2000,
    kCpuSse2 = 0x4000,
};

// The answers of the CPUID leaves that the detection reads.
struct CpuIdAnswers {
    bool cpuIdWorks = false;
    std::uint32_t highestLeaf = 0;
    char vendor[12] = {'U', 'n', 'k', 'n', 'o', 'w', 'n', 'V', 'e', 'n', 'd', 'r'};
    std::uint32_t signature = 0;   // leaf 1 EAX
    std::uint32_t standardEdx = 0; // leaf 1 EDX
    std::uint32_t highestExtendedLeaf = 0;
    std::uint32_t extendedEdx = 0; // leaf 0x80000001 EDX
};

std::uint32_t DecodeCpuFeatureFlags(const CpuIdAnswers& answers);

// Asks the processor; runs the detection on every call.
std::uint32_t GetCpuFeatureFlags();

} // namespace cpu
