#include "kernels/frame_job.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

namespace cadrivo {
namespace {

constexpr std::uint32_t kStrength = 64;
constexpr std::uint32_t kMultiplier = (kStrength / 2 + 65536) / kStrength; // 1024
constexpr std::uint32_t kFastLimit = 78643;                                // 1.2 in 16.16
constexpr int kMultiplierShift = 10;
static_assert(kMultiplier == 1u << kMultiplierShift);
// The sums below which a strength is the scaled sum, and below which it is 65534.
constexpr short kScaledBelow = 65536 / kMultiplier;
constexpr short kCappedBelow = (kFastLimit + kMultiplier - 1) / kMultiplier;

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
void FilterGroup(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out) {
    std::uint32_t sad = 0;
    for (int i = 0; i < 8; ++i) {
        sad += static_cast<std::uint32_t>(std::abs(c[i] - r[i]));
    }
    const std::uint32_t k = StrengthOf<V>(sad);
    std::uint8_t result[8];
    for (int i = 0; i < 8; ++i) {
        const int ci = c[i];
        const int ri = r[i];
        const auto diff = static_cast<std::uint32_t>(std::abs(ci - ri));
        std::uint32_t step = k == 65535 ? diff : (diff * k) >> 16;
        if (diff > 0 && step == 0) {
            step = 1;
        }
        result[i] =
            static_cast<std::uint8_t>(ci > ri ? ri + static_cast<int>(step) : ri - static_cast<int>(step));
    }
    std::memcpy(out, result, 8);
}

// The strengths of two groups from their sums of absolute differences (16-bit lanes 0 and 4), spread
// over the lanes of their bytes: lanes 0-3 for the first group, 4-7 for the second. full is all ones in
// the lanes of a group whose strength is 65535 (its bytes take their own values).
template <KernelVariant V>
__m128i Strengths(__m128i sad, __m128i& full) {
    if constexpr (V != KernelVariant::Isse) {
        sad = _mm_min_epi16(sad, _mm_set1_epi16(255));
    }
    const __m128i scaled = _mm_cmplt_epi16(sad, _mm_set1_epi16(kScaledBelow));
    const __m128i near = _mm_cmplt_epi16(sad, _mm_set1_epi16(kCappedBelow));
    const __m128i capped = _mm_or_si128(_mm_set1_epi16(-2), _mm_andnot_si128(near, _mm_set1_epi16(1)));
    const __m128i k = _mm_or_si128(_mm_and_si128(scaled, _mm_slli_epi16(sad, kMultiplierShift)),
                                   _mm_andnot_si128(scaled, capped));
    full = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_xor_si128(near, _mm_set1_epi16(-1)), 0), 0);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(k, 0), 0);
}

// The steps of one group's 8 bytes (16-bit lanes) for strength k.
__m128i Steps(__m128i diff, __m128i k, __m128i full) {
    const __m128i one = _mm_min_epi16(diff, _mm_set1_epi16(1));
    // k = 65535 takes the whole distance, which the high half of the product misses by one.
    const __m128i step = _mm_add_epi16(_mm_mulhi_epu16(diff, k), _mm_and_si128(full, one));
    return _mm_max_epi16(step, one);
}

// Two groups at once, as FilterGroup does each; the result also goes to keep when it is not null.
template <KernelVariant V>
void FilterGroupPair(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out, std::uint8_t* keep) {
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    __m128i full;
    const __m128i k = Strengths<V>(_mm_sad_epu8(cv, rv), full);
    const __m128i high = _mm_max_epu8(cv, rv);
    const __m128i diff = _mm_sub_epi8(high, _mm_min_epu8(cv, rv));
    const __m128i zero = _mm_setzero_si128();
    const __m128i step = _mm_packus_epi16(
        Steps(_mm_unpacklo_epi8(diff, zero), _mm_unpacklo_epi64(k, k), _mm_unpacklo_epi64(full, full)),
        Steps(_mm_unpackhi_epi8(diff, zero), _mm_unpackhi_epi64(k, k), _mm_unpackhi_epi64(full, full)));
    const __m128i above = _mm_cmpeq_epi8(high, cv); // c ≥ r: r + step, else r − step
    const __m128i result = _mm_or_si128(_mm_and_si128(above, _mm_add_epi8(rv, step)),
                                        _mm_andnot_si128(above, _mm_sub_epi8(rv, step)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    if (keep != nullptr) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keep), result);
    }
}

// Lines of current bytes filtered against the reference into out (which may be the current lines)
// and, when keep is not null, into keep (which may be the reference).
template <KernelVariant V>
void FilterLines(const std::uint8_t* current, const std::uint8_t* reference, std::uint8_t* out,
                 std::uint8_t* keep, std::size_t lineLength, std::size_t lineCount, std::size_t stride) {
    const std::size_t length = lineLength / 8 * 8;
    for (std::size_t line = 0; line < lineCount; ++line) {
        const std::size_t at = line * stride;
        const std::uint8_t* c = current + at;
        const std::uint8_t* r = reference + at;
        std::uint8_t* o = out + at;
        std::uint8_t* k = keep != nullptr ? keep + at : nullptr;
        if constexpr (V != KernelVariant::Mmx) {
            __builtin_prefetch(c + stride);
            __builtin_prefetch(r + stride);
        }
        std::size_t group = 0;
        for (; group + 16 <= length; group += 16) {
            FilterGroupPair<V>(c + group, r + group, o + group, k != nullptr ? k + group : nullptr);
        }
        if (group < length) {
            FilterGroup<V>(c + group, r + group, o + group);
            if (k != nullptr) {
                std::memcpy(k + group, o + group, 8);
            }
        }
    }
}

} // namespace

int FilterFrame(const FrameJob& job) {
    if (job.first == nullptr || job.second == nullptr) {
        return 1000;
    }
    WithVariant(CpuFlagWord(), [&](auto variant) {
        FilterLines<decltype(variant)::value>(job.first, job.second, job.first, nullptr, job.lineLength,
                                              job.lineCount, job.sourceStride);
    });
    return 1000;
}

void FilterFrameInto(const std::uint8_t* source, std::uint8_t* previous, std::uint8_t* output,
                     std::size_t lineLength, std::size_t lineCount, std::size_t stride) {
    WithVariant(CpuFlagWord(), [&](auto variant) {
        FilterLines<decltype(variant)::value>(source, previous, output, previous, lineLength, lineCount,
                                              stride);
    });
}

} // namespace cadrivo
