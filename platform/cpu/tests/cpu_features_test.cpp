/*
 * Checks DecodeCpuFeatureFlags against hand-built answers, with table rows that stop at each
 * decoding stage, and checks that the processor running the test reports the SSE2 set.
 */
#include "cpu/cpu_features.h"

#include <cstring>
#include <gtest/gtest.h>

namespace cpu {
namespace {

// Builds answers with CPUID and leaf 1 present. By default the highest extended leaf is
// 0x80000008, so the extended stage runs; pass 0 to stop before it.
CpuIdAnswers Answers(const char* vendor, std::uint32_t edx, std::uint32_t extendedEdx = 0,
                     std::uint32_t signature = 0, std::uint32_t highestExtended = 0x80000008u) {
    CpuIdAnswers a;
    a.cpuIdWorks = true;
    a.highestLeaf = 1;
    std::memcpy(a.vendor, vendor, 12);
    a.standardEdx = edx;
    a.extendedEdx = extendedEdx;
    a.signature = signature;
    a.highestExtendedLeaf = highestExtended;
    return a;
}

// The leaf 1 EDX bits for SSE, SSE2 and MMX.
constexpr std::uint32_t kSseBit = 1u << 25, kSse2Bit = 1u << 26, kMmxBit = 1u << 23;

TEST(CpuFeatures, DecodesTheFlagWord) {
    struct Case {
        const char* name;
        CpuIdAnswers answers;
        std::uint32_t expected;
    };
    // Default answers have cpuIdWorks false, so they decode to 0.
    CpuIdAnswers noCpuId;
    CpuIdAnswers noLeaf = Answers("GenuineIntel", 0);
    // With highest leaf 0 only kCpuIdWorks (0x1) remains, whatever the other fields hold.
    noLeaf.highestLeaf = 0;
    // Expected words are in hex. 0x2600 is kCpuSse, kCpuSseFp and kCpuMmxExt, and 0x1050 is
    // kCpuMtrr, kCpuCmov and kCpuTsc. 0x380 is 3DNow, its extension and kCpuMmxExt, and 0x7 is the
    // three CPUID and leaf bits.
    const Case cases[] = {
        {"no CPUID", noCpuId, 0},
        {"highest leaf 0", noLeaf, 0x1},
        {"SSE without SSE2", Answers("GenuineIntel", kSseBit | kMmxBit, 0, 0, 0), 0x1 | 0x2 | 0x20 | 0x2600},
        {"SSE2 adds 0x4000 only", Answers("GenuineIntel", kSseBit | kSse2Bit, 0, 0, 0),
         0x3 | 0x2600 | 0x4000},
        {"TSC, CMOV, MTRR", Answers("GenuineIntel", (1u << 4) | (1u << 15) | (1u << 12), 0, 0, 0),
         0x3 | 0x1050},
        {"3DNow any vendor", Answers("GenuineIntel", 0, 1u << 31), 0x7 | 0x80},
        {"AMD bits ignored on Intel", Answers("GenuineIntel", 0, (1u << 30) | (1u << 22), 0x5FF), 0x7},
        {"AMD extensions", Answers("AuthenticAMD", 0, (1u << 31) | (1u << 30) | (1u << 22), 0x600),
         0x7 | 0x380},
        {"AMD signature 0x5FF", Answers("AuthenticAMD", 0, 0, 0x5FF), 0x7 | 0x800},
        {"AMD signature 0x588", Answers("AuthenticAMD", 0, 0, 0x1588), 0x7 | 0x800},
        {"AMD signature 0x587", Answers("AuthenticAMD", 0, 0, 0x587), 0x7},
        {"no extended leaf", Answers("AuthenticAMD", 0, 1u << 31, 0x5FF, 0x80000000u), 0x3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCpuFeatureFlags(c.answers), c.expected) << c.name;
    }
}

TEST(CpuFeatures, ThisProcessorHasSse2) {
    const std::uint32_t flags = GetCpuFeatureFlags();
    // 0x6627 is kCpuSse2, kCpuSse, kCpuSseFp, kCpuMmxExt, kCpuMmx and the three CPUID and leaf
    // bits, so the extended leaf bit is required too.
    EXPECT_EQ(flags & 0x6627, 0x6627u) << std::hex << flags; // CPUID, leaves, MMX, SSE family, SSE2
}

} // namespace
} // namespace cpu
