#include "kernels/frame_job.h"

#include <algorithm>
#include <cstdlib>
#include <emmintrin.h>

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

// A group's strength from its sum of absolute differences (summed with byte saturation but in the
// extended-MMX variant).
template <KernelVariant V>
std::uint32_t StrengthOf(std::uint32_t sad) {
    if constexpr (V != KernelVariant::Isse) {
        sad = std::min(sad, 255u);
    }
    return GroupStrength(sad);
}

// One group of 8 bytes: each byte moves from the reference toward its own value by k / 65536 of the
// distance (at least 1).
template <KernelVariant V>
void FilterGroup(std::uint8_t* c, const std::uint8_t* r) {
    std::uint32_t sad = 0;
    for (int i = 0; i < 8; ++i) {
        sad += static_cast<std::uint32_t>(std::abs(c[i] - r[i]));
    }
    const std::uint32_t k = StrengthOf<V>(sad);
    for (int i = 0; i < 8; ++i) {
        const int ci = c[i];
        const int ri = r[i];
        const auto diff = static_cast<std::uint32_t>(std::abs(ci - ri));
        std::uint32_t step = k == 65535 ? diff : (diff * k) >> 16;
        if (diff > 0 && step == 0) {
            step = 1;
        }
        c[i] = static_cast<std::uint8_t>(ci > ri ? ri + static_cast<int>(step) : ri - static_cast<int>(step));
    }
}

// The steps of one group's 8 bytes (16-bit lanes) for strength k.
__m128i Steps(__m128i diff, std::uint32_t k) {
    const __m128i step = k == 65535 ? diff : _mm_mulhi_epu16(diff, _mm_set1_epi16(static_cast<short>(k)));
    return _mm_max_epi16(step, _mm_min_epi16(diff, _mm_set1_epi16(1)));
}

// Two groups at once, as FilterGroup does each.
template <KernelVariant V>
void FilterGroupPair(std::uint8_t* c, const std::uint8_t* r) {
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    const __m128i sad = _mm_sad_epu8(cv, rv);
    const std::uint32_t k0 = StrengthOf<V>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(sad)));
    const std::uint32_t k1 = StrengthOf<V>(static_cast<std::uint32_t>(_mm_extract_epi16(sad, 4)));
    const __m128i high = _mm_max_epu8(cv, rv);
    const __m128i diff = _mm_sub_epi8(high, _mm_min_epu8(cv, rv));
    const __m128i zero = _mm_setzero_si128();
    const __m128i step =
        _mm_packus_epi16(Steps(_mm_unpacklo_epi8(diff, zero), k0), Steps(_mm_unpackhi_epi8(diff, zero), k1));
    const __m128i above = _mm_cmpeq_epi8(high, cv); // c ≥ r: r + step, else r − step
    const __m128i out = _mm_or_si128(_mm_and_si128(above, _mm_add_epi8(rv, step)),
                                     _mm_andnot_si128(above, _mm_sub_epi8(rv, step)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c), out);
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
        std::uint32_t group = 0;
        for (; group + 16 <= length; group += 16) {
            FilterGroupPair<V>(c + group, r + group);
        }
        if (group < length) {
            FilterGroup<V>(c + group, r + group);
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
