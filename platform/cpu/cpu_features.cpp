/*
 * Turns CPUID answers into a word of CpuFeature bits. GetCpuFeatureFlags queries leaves 0, 1,
 * 0x80000000 and 0x80000001 into a CpuIdAnswers, and DecodeCpuFeatureFlags reads only that struct,
 * so tests can feed it made-up answers. Decoding goes in stages. Without CPUID nothing is set, and
 * without leaf 1 only kCpuIdWorks is set. Without an extended leaf above 0x80000000 only the
 * standard bits are set, and the AMD-only bits also need the AMD vendor string.
 */
#include "cpu/cpu_features.h"

#include <cpuid.h>
#include <cstring>

namespace cpu {
namespace {

constexpr char kAmdVendor[12] = {'A', 'u', 't', 'h', 'e', 'n', 't', 'i', 'c', 'A', 'M', 'D'};

// Yields 0 or 1 for the given bit; for example, Bit(0x10, 4) is 1.
std::uint32_t Bit(std::uint32_t value, int bit) {
    return (value >> bit) & 1u;
}

} // namespace

std::uint32_t DecodeCpuFeatureFlags(const CpuIdAnswers& a) {
    if (!a.cpuIdWorks) {
        return 0;
    }
    // Each stage ORs onto what the earlier stages set, so an early return keeps those bits.
    std::uint32_t flags = kCpuIdWorks;
    if (a.highestLeaf == 0) {
        return flags;
    }
    flags |= kCpuStandardLeaf;
    const std::uint32_t edx = a.standardEdx;
    if (Bit(edx, 4)) {
        flags |= kCpuTsc;
    }
    if (Bit(edx, 23)) {
        flags |= kCpuMmx;
    }
    if (Bit(edx, 15)) {
        flags |= kCpuCmov;
    }
    if (Bit(edx, 12)) {
        flags |= kCpuMtrr;
    }
    // SSE also sets kCpuSseFp and kCpuMmxExt, while SSE2 adds only its own bit.
    if (Bit(edx, 25)) {
        flags |= kCpuSse | kCpuSseFp | kCpuMmxExt;
    }
    if (Bit(edx, 26)) {
        flags |= kCpuSse2;
    }
    // A highest extended leaf of exactly 0x80000000 means leaf 0x80000001 is absent, so it counts
    // as none, as does 0 when the query was skipped.
    if (a.highestExtendedLeaf <= 0x80000000u) {
        return flags;
    }
    flags |= kCpuExtendedLeaf;
    if (Bit(a.extendedEdx, 31)) {
        flags |= kCpu3DNow;
    }
    // Compares all twelve bytes, since the vendor array has no terminator.
    if (std::memcmp(a.vendor, kAmdVendor, sizeof kAmdVendor) != 0) {
        return flags;
    }
    if (Bit(a.extendedEdx, 30)) {
        flags |= kCpu3DNowExt;
    }
    // On AMD, extended bit 22 also gives kCpuMmxExt when SSE has not already set it.
    if (!(flags & kCpuMmxExt) && Bit(a.extendedEdx, 22)) {
        flags |= kCpuMmxExt;
    }
    // Only the low 12 bits of the signature are compared: 0x1588 becomes 0x588, which is inside
    // the range, while 0x587 is not.
    const std::uint32_t model = a.signature & 0xFFF;
    if (model >= 0x588 && model <= 0x5FF) {
        flags |= kCpuK6Mtrr;
    }
    return flags;
}

std::uint32_t GetCpuFeatureFlags() {
    CpuIdAnswers answers;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx); // every x86-64 processor has CPUID
    answers.cpuIdWorks = true;
    answers.highestLeaf = eax;
    // The vendor text is EBX, then EDX, then ECX of leaf 0.
    std::memcpy(answers.vendor, &ebx, 4);
    std::memcpy(answers.vendor + 4, &edx, 4);
    std::memcpy(answers.vendor + 8, &ecx, 4);
    if (answers.highestLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        answers.signature = eax;
        answers.standardEdx = edx;
        // The extended leaves are queried only when leaf 1 exists; otherwise highestExtendedLeaf
        // stays 0 and decoding stops before it anyway.
        __cpuid(0x80000000u, eax, ebx, ecx, edx);
        answers.highestExtendedLeaf = eax;
        // extendedEdx is left 0 unless leaf 0x80000001 exists.
        if (eax > 0x80000000u) {
            __cpuid(0x80000001u, eax, ebx, ecx, edx);
            answers.extendedEdx = edx;
        }
    }
    return DecodeCpuFeatureFlags(answers);
}

} // namespace cpu
