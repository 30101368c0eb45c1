/*
 * Holds the detected CPU feature flags in a relaxed atomic and picks a kernel variant from them.
 */
#include "cpu/cpu_features.h"
#include "kernels/frame_job.h"

#include <atomic>

namespace cadrivo {
namespace {

std::atomic<std::uint32_t> cpuWord{0};

} // namespace

KernelVariant VariantFor(std::uint32_t flags) {
    // Extended MMX or SSE wins over 3DNow; with neither, plain MMX is used.
    if (flags & (cpu::kCpuMmxExt | cpu::kCpuSse)) {
        return KernelVariant::Isse;
    }
    return (flags & cpu::kCpu3DNow) ? KernelVariant::ThreeDNow : KernelVariant::Mmx;
}

std::uint32_t CpuFlagWord() {
    return cpuWord.load(std::memory_order_relaxed);
}

void SetCpuFlagWord(std::uint32_t flags) {
    cpuWord.store(flags, std::memory_order_relaxed);
}

void DetectCpuFlagWord() {
    SetCpuFlagWord(cpu::GetCpuFeatureFlags());
}

} // namespace cadrivo
