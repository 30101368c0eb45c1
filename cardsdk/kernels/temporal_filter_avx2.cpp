// Built with AVX2 code generation; called only where the processor has it.

#include "kernels/filter_lanes.h"

#include <immintrin.h>

namespace cadrivo {
namespace {

// The filter's operations on two 128-bit lanes at once.
struct Avx2 {
    using V = __m256i;
    // Each step filters 32 bytes, four 8-byte groups; fewer than 32 remaining bytes are left for
    // the SSE2 and single-group code that FilterLines runs afterwards.
    static constexpr std::size_t kBytes = 32;
    static V Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void Store(std::uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V Set16(short x) { return _mm256_set1_epi16(x); }
    static V Sad(V a, V b) { return _mm256_sad_epu8(a, b); }
    static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    // AVX2 has no 16-bit less-than, so the operands of the signed greater-than are swapped: a < b
    // exactly when b > a.
    static V Less16(V a, V b) { return _mm256_cmpgt_epi16(b, a); }
    static V ShiftLeft16(V a, int n) { return _mm256_slli_epi16(a, n); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V Equal8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V Set8(char x) { return _mm256_set1_epi8(x); }
    static V MulLow16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V ShiftRight16(V a, int n) { return _mm256_srli_epi16(a, n); }
    // Unsigned saturating, so diff − 1 stops at 0 and min(diff − 1, 1) in FilterGroups is 1 only
    // for differences of 2 or more.
    static V SubSat8(V a, V b) { return _mm256_subs_epu8(a, b); }
    // 16-bit lanes 0 and 4 of each 128-bit lane over lanes 0-3 and 4-7.
    static V SpreadWords(V a) {
        // The byte shuffle indexes within each 128-bit lane, so both halves repeat 0-15. Bytes 0-1
        // copy word 0, the sum over the lane's low 8 bytes, and bytes 8-9 copy word 4, the sum
        // over its high 8.
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1,
                                                       0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9));
    }
};

} // namespace

// Answers a multiple of 32 no larger than length. For length 72 it filters 64 bytes; FilterLines
// then finds 8 too short for an SSE2 vector and does them as one scalar group.
std::size_t FilterLineAvx2(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out,
                           std::uint8_t* keep, std::size_t length) {
    return keep != nullptr ? FilterVectors<Avx2, true>(c, r, out, keep, length)
                           : FilterVectors<Avx2, false>(c, r, out, nullptr, length);
}

} // namespace cadrivo
