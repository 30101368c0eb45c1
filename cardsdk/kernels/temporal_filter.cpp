#include "kernels/filter_lanes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>

namespace cadrivo {
namespace {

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

// The operations of the filter on vectors of 128-bit lanes (each lane as SSE2 works on one).
struct Sse2 {
    using V = __m128i;
    static constexpr std::size_t kBytes = 16;
    static V Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void Store(std::uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V Set16(short x) { return _mm_set1_epi16(x); }
    static V Sad(V a, V b) { return _mm_sad_epu8(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V Less16(V a, V b) { return _mm_cmplt_epi16(a, b); }
    static V ShiftLeft16(V a, int n) { return _mm_slli_epi16(a, n); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
    static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    static V Equal8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // 16-bit lanes 0 and 4 of each lane over lanes 0-3 and 4-7.
    static V SpreadWords(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0), 0); }
    static V Set8(char x) { return _mm_set1_epi8(x); }
    static V MulLow16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V ShiftRight16(V a, int n) { return _mm_srli_epi16(a, n); }
    static V SubSat8(V a, V b) { return _mm_subs_epu8(a, b); }
};

// Lines of current bytes filtered against the reference into out (which may be the current lines)
// and, with Keep, into keep (which may be the reference).
template <KernelVariant Variant, bool Keep>
void FilterLines(const std::uint8_t* current, const std::uint8_t* reference, std::uint8_t* out,
                 std::uint8_t* keep, std::size_t lineLength, std::size_t lineCount, std::size_t stride) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const std::size_t length = lineLength / 8 * 8;
    for (std::size_t line = 0; line < lineCount; ++line) {
        const std::size_t at = line * stride;
        const std::uint8_t* c = current + at;
        const std::uint8_t* r = reference + at;
        std::uint8_t* o = out + at;
        std::uint8_t* k = Keep ? keep + at : nullptr;
        if constexpr (Variant != KernelVariant::Mmx) {
            __builtin_prefetch(c + stride);
            __builtin_prefetch(r + stride);
        }
        std::size_t group = 0;
        if (Variant == KernelVariant::Isse && avx2) {
            group = FilterLineAvx2(c, r, o, k, length);
        }
        group += FilterVectors<Sse2, Keep>(c + group, r + group, o + group, Keep ? k + group : nullptr,
                                           length - group);
        if (group < length) {
            FilterGroup<Variant>(c + group, r + group, o + group);
            if constexpr (Keep) {
                std::memcpy(k + group, o + group, 8);
            }
        }
        // Bytes past the last whole group are the current ones.
        if (length < lineLength) {
            if (o != c) {
                std::memmove(o + length, c + length, lineLength - length);
            }
            if constexpr (Keep) {
                std::memmove(k + length, c + length, lineLength - length);
            }
        }
    }
}

} // namespace

int FilterFrame(const FrameJob& job) {
    if (job.first != nullptr && job.second != nullptr) {
        WithVariant(CpuFlagWord(), [&](auto variant) {
            FilterLines<decltype(variant)::value, false>(job.first, job.second, job.first, nullptr,
                                                         job.lineLength, job.lineCount, job.sourceStride);
        });
    }
    return 1000;
}

void FilterFrameInto(const std::uint8_t* source, std::uint8_t* previous, std::uint8_t* output,
                     std::size_t lineLength, std::size_t lineCount, std::size_t stride) {
    WithVariant(CpuFlagWord(), [&](auto variant) {
        FilterLines<decltype(variant)::value, true>(source, previous, output, previous, lineLength, lineCount,
                                                    stride);
    });
}

} // namespace cadrivo
