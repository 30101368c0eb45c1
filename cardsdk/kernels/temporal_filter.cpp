#include "kernels/frame_job.h"

#include <algorithm>
#include <cstdlib>

namespace cadrivo {
namespace {

constexpr std::uint32_t kStrength = 64;
constexpr std::uint32_t kMultiplier = (kStrength / 2 + 65536) / kStrength; // 1024
constexpr std::uint32_t kFastLimit = 78643;                                // 1.2 in 16.16

std::uint32_t GroupStrength(std::uint32_t sad) {
    const std::uint32_t m = sad * kMultiplier;
    if (m < 65536) {
        return m;
    }
    return m < kFastLimit ? 65534 : 65535;
}

template <KernelVariant V>
void FilterLines(const FrameJob& job) {
    const std::uint32_t length = job.lineLength / 8 * 8;
    for (std::uint32_t line = 0; line < job.lineCount; ++line) {
        std::uint8_t* c = job.first + std::size_t{line} * job.sourceStride;
        const std::uint8_t* r = job.second + std::size_t{line} * job.sourceStride;
        if constexpr (V != KernelVariant::Mmx) {
            __builtin_prefetch(c + job.sourceStride);
            __builtin_prefetch(r + job.sourceStride);
        }
        for (std::uint32_t group = 0; group < length; group += 8) {
            std::uint32_t sad = 0;
            for (int i = 0; i < 8; ++i) {
                sad += static_cast<std::uint32_t>(std::abs(c[group + i] - r[group + i]));
            }
            if constexpr (V != KernelVariant::Isse) {
                sad = std::min(sad, 255u); // summed with byte saturation
            }
            const std::uint32_t k = GroupStrength(sad);
            for (int i = 0; i < 8; ++i) {
                const int ci = c[group + i];
                const int ri = r[group + i];
                const auto diff = static_cast<std::uint32_t>(std::abs(ci - ri));
                std::uint32_t step = k == 65535 ? diff : (diff * k) >> 16;
                if (diff > 0 && step == 0) {
                    step = 1;
                }
                c[group + i] = static_cast<std::uint8_t>(ci > ri ? ri + static_cast<int>(step)
                                                                 : ri - static_cast<int>(step));
            }
        }
    }
}

} // namespace

int FilterFrame(const FrameJob& job) {
    if (job.first == nullptr || job.second == nullptr) {
        return 1000;
    }
    WithVariant(CpuFlagWord(), [&](auto variant) { FilterLines<decltype(variant)::value>(job); });
    return 1000;
}

} // namespace cadrivo
