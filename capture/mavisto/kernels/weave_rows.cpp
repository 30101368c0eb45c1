/*
 * Applies per-pixel deinterlacing decisions to packed YUY2 rows. Each plain function runs the SSE2
 * form over the whole 16-byte chunks, then the scalar form from the byte where SSE2 stopped. Both
 * forms compute the same tests on halved luma with the same 16-bit ranges, so results agree at the
 * seam. An SSE2 lane decides from its low (luma) byte and selects both of its bytes, just as the
 * scalar loops apply one decision to a byte pair.
 */
#include "kernels/weave_rows.h"

#include <algorithm>
#include <emmintrin.h>

namespace mavisto {
namespace {

inline __m128i Load(Row p, int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
}
inline void Store(std::uint8_t* p, int i, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
}
// Keeps the even (luma) byte of each 16-bit lane, zero-extended to a word.
inline __m128i Luma(__m128i v) {
    return _mm_and_si128(v, _mm_set1_epi16(0x00FF));
}
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}
// Per byte this is a/2 + b/2. The 16-bit shift moves each high byte's low bit into the top of the
// low byte, and the 0x7F mask removes it. Sums reach at most 254, so no byte carries.
inline __m128i HalvedSum(__m128i a, __m128i b) {
    const __m128i low7 = _mm_set1_epi8(0x7F);
    return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(a, 1), low7), _mm_and_si128(_mm_srli_epi16(b, 1), low7));
}
// ((x - y) >> 1)^2 of the luma words, arithmetic halving.
inline __m128i HalfDiffSquared(__m128i x, __m128i y) {
    // Luma words 0..255 give halved differences in -128..127, so the square is at most 16384 and
    // fits a signed 16-bit lane.
    const __m128i d = _mm_srai_epi16(_mm_sub_epi16(Luma(x), Luma(y)), 1);
    return _mm_mullo_epi16(d, d);
}
inline int HalfDiffSquared(int x, int y) {
    // Arithmetic shift: -3 >> 1 is -2, matching _mm_srai_epi16.
    const int d = (x - y) >> 1;
    return d * d;
}

} // namespace

void CombTestRowScalar(std::uint8_t* out, Row a, Row b, Row w, int begin, int end) {
    for (int i = begin; i < end; i += 2) {
        const int A = a[i] >> 1, B = b[i] >> 1, W = w[i] >> 1;
        // On luma halved to 0..127, the product is negative when W lies between A and B and
        // positive when W is off to one side. (A - B) squared >> 12 is at most 3, so the edge
        // penalty is 0 to 1875 (a gap of 64 gives 4096 >> 12 = 1, a penalty of 625). Every value
        // fits 16 bits, so the cast and the SSE2 arithmetic agree.
        const auto value = static_cast<std::int16_t>((A - W) * (B - W) - 625 * (((A - B) * (A - B)) >> 12));
        const bool combed = value > 73;
        for (int k = i; k < std::min(i + 2, end); ++k) {
            out[k] = combed ? mavisto::HalvedSum(a[k], b[k]) : w[k];
        }
    }
}

int CombTestRowSse2(std::uint8_t* out, Row a, Row b, Row w, int n) {
    // Whole chunks only: n = 40 gives 32, leaving bytes 32..39 to the scalar form.
    const int whole = n & ~15;
    for (int i = 0; i < whole; i += 16) {
        const __m128i va = Load(a, i), vb = Load(b, i), vw = Load(w, i);
        const __m128i A = _mm_srli_epi16(Luma(va), 1), B = _mm_srli_epi16(Luma(vb), 1),
                      W = _mm_srli_epi16(Luma(vw), 1);
        const __m128i ab = _mm_sub_epi16(A, B);
        const __m128i comb = _mm_mullo_epi16(_mm_sub_epi16(A, W), _mm_sub_epi16(B, W));
        // The square is non-negative and below 2^15, so the logical shift equals the scalar >> 12.
        const __m128i edge =
            _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(ab, ab), 12), _mm_set1_epi16(625));
        const __m128i combed = _mm_cmpgt_epi16(_mm_sub_epi16(comb, edge), _mm_set1_epi16(73));
        Store(out, i, Select(combed, HalvedSum(va, vb), vw));
    }
    return whole;
}

void CombTestRow(std::uint8_t* out, Row a, Row b, Row w, int n) {
    CombTestRowScalar(out, a, b, w, CombTestRowSse2(out, a, b, w, n), n);
}

void SimilarityRowScalar(std::uint8_t* out, Row a, Row b, Row c, Row q, int begin, int end) {
    for (int i = begin; i < end; i += 2) {
        // Each of a, b and q scores its closeness to c. A halved difference of 24 against a scores
        // 600 - 576 = 24, which is not enough alone to pass 25.
        const int score = std::max(0, 600 - HalfDiffSquared(a[i], c[i])) +
                          std::max(0, 600 - HalfDiffSquared(b[i], c[i])) +
                          std::max(0, 300 - HalfDiffSquared(q[i], c[i]));
        const bool similar = score > 25;
        for (int k = i; k < std::min(i + 2, end); ++k) {
            out[k] = similar ? c[k] : mavisto::HalvedSum(a[k], b[k]);
        }
    }
}

int SimilarityRowSse2(std::uint8_t* out, Row a, Row b, Row c, Row q, int n) {
    const int whole = n & ~15;
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < whole; i += 16) {
        const __m128i va = Load(a, i), vb = Load(b, i), vc = Load(c, i), vq = Load(q, i);
        const __m128i sa = _mm_max_epi16(_mm_sub_epi16(_mm_set1_epi16(600), HalfDiffSquared(va, vc)), zero);
        const __m128i sb = _mm_max_epi16(_mm_sub_epi16(_mm_set1_epi16(600), HalfDiffSquared(vb, vc)), zero);
        const __m128i sq = _mm_max_epi16(_mm_sub_epi16(_mm_set1_epi16(300), HalfDiffSquared(vq, vc)), zero);
        // The three scores total at most 1500, so the 16-bit sums cannot overflow.
        const __m128i similar = _mm_cmpgt_epi16(_mm_add_epi16(_mm_add_epi16(sa, sb), sq), _mm_set1_epi16(25));
        Store(out, i, Select(similar, vc, HalvedSum(va, vb)));
    }
    return whole;
}

void SimilarityRow(std::uint8_t* out, Row a, Row b, Row c, Row q, int n) {
    SimilarityRowScalar(out, a, b, c, q, SimilarityRowSse2(out, a, b, c, q, n), n);
}

void MotionTestRowScalar(std::uint8_t* out, const MotionRows& r, bool roundedAverage, int begin, int end) {
    for (int i = begin; i < end; i += 2) {
        // combed means w differs from both a and b by more than 150. moving means any of w, a or b
        // changed by more than 75 against its predecessor. Only both together replace w.
        const bool combed = HalfDiffSquared(r.a[i], r.w[i]) > 150 && HalfDiffSquared(r.b[i], r.w[i]) > 150;
        const bool moving = HalfDiffSquared(r.w[i], r.w2[i]) > 75 || HalfDiffSquared(r.a[i], r.a2[i]) > 75 ||
                            HalfDiffSquared(r.b[i], r.b2[i]) > 75;
        for (int k = i; k < std::min(i + 2, end); ++k) {
            if (combed && moving) {
                out[k] = roundedAverage ? RoundedAverage(r.a[k], r.b[k]) : mavisto::HalvedSum(r.a[k], r.b[k]);
            } else {
                out[k] = r.w[k];
            }
        }
    }
}

int MotionTestRowSse2(std::uint8_t* out, const MotionRows& r, bool roundedAverage, int n) {
    const int whole = n & ~15;
    const __m128i combLimit = _mm_set1_epi16(150), motionLimit = _mm_set1_epi16(75);
    for (int i = 0; i < whole; i += 16) {
        const __m128i a = Load(r.a, i), b = Load(r.b, i), w = Load(r.w, i);
        const __m128i combed = _mm_and_si128(_mm_cmpgt_epi16(HalfDiffSquared(a, w), combLimit),
                                             _mm_cmpgt_epi16(HalfDiffSquared(b, w), combLimit));
        const __m128i moving =
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(HalfDiffSquared(w, Load(r.w2, i)), motionLimit),
                                      _mm_cmpgt_epi16(HalfDiffSquared(a, Load(r.a2, i)), motionLimit)),
                         _mm_cmpgt_epi16(HalfDiffSquared(b, Load(r.b2, i)), motionLimit));
        // _mm_avg_epu8 is (a + b + 1) >> 1 per byte, the same as RoundedAverage.
        const __m128i average = roundedAverage ? _mm_avg_epu8(a, b) : HalvedSum(a, b);
        Store(out, i, Select(_mm_and_si128(combed, moving), average, w));
    }
    return whole;
}

void MotionTestRow(std::uint8_t* out, const MotionRows& rows, bool roundedAverage, int n) {
    MotionTestRowScalar(out, rows, roundedAverage, MotionTestRowSse2(out, rows, roundedAverage, n), n);
}

} // namespace mavisto
