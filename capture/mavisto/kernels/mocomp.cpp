/*
 * Rebuilds the missing field of a frame by motion-compensated interpolation over history 0..3.
 * Process first copies history 1 into its own rows, and into the first and last rows of the other
 * parity. Interpolate then fills each interior row of that parity through MoCompRow. MoCompRow
 * runs the SSE2 kernel on 16-byte blocks and the scalar kernel on the remaining 4-byte groups. It
 * finishes with vertical averages on the first and last 8 bytes. Odd byte offsets are chroma and
 * even ones luma, so each 4-byte group holds two luma bytes.
 */
#include "kernels/mocomp.h"

#include <algorithm>
#include <cstdlib>
#include <emmintrin.h>
#include <iterator>

namespace mavisto {
namespace {

constexpr int kMotionThreshold = 15;

// Matches _mm_avg_epu8, so both kernels agree: 3 and 4 give 4.
int RoundedAverage(int a, int b) {
    return (a + b + 1) >> 1;
}

// Edge-directed value of byte t.
int EdgeValue(const MoCompRows& r, int t) {
    // t - 2 and t + 2 are the neighbouring bytes of the same kind, so t must lie at least 2 bytes
    // from either end.
    const int a = r.above[t], b = r.below[t];
    const int aL = r.above[t - 2], aR = r.above[t + 2], bL = r.below[t - 2], bR = r.below[t + 2];
    int dd1 = std::abs(aL - bR), dd2 = std::abs(aR - bL);
    const int s1 = RoundedAverage(std::abs(a - bR), std::abs(b - aL));
    const int s2 = RoundedAverage(std::abs(a - bL), std::abs(b - aR));
    // The diagonal whose cross differences fit worse is ruled out with 255; a tie rules out aL-bR.
    // Example: a 100, b 160, aL 100, bR 104, aR 160, bL 160 gives s1 32 and s2 30, so dd1 becomes
    // 255 and dd2 is 0. The vertical gap of 60 exceeds both 0 and 15, so the result is avg(aR, bL)
    // = 160.
    if (s2 <= s1) {
        dd1 = 255;
    } else {
        dd2 = 255;
    }
    const int best = std::min(dd1, dd2);
    const int diagonal = dd1 <= dd2 ? RoundedAverage(aL, bR) : RoundedAverage(aR, bL);
    const int vertical = std::abs(a - b);
    const bool chroma = (t & 1) != 0;
    return (vertical <= best || vertical <= kMotionThreshold || chroma) ? RoundedAverage(a, b) : diagonal;
}

bool Exceeds(const std::uint8_t* x, const std::uint8_t* y, int g) {
    // g starts a 4-byte group, so g and g + 2 are its two luma bytes.
    return std::abs(x[g] - y[g]) > kMotionThreshold || std::abs(x[g + 2] - y[g + 2]) > kMotionThreshold;
}

// First byte after the interior: [8, n - 8) rounded up to whole 4-byte groups.
int InteriorEnd(int n) {
    // An n of 20 gives 12 and an n of 22 gives 16. Any n up to 16 gives 8, which leaves the
    // interior empty.
    return n > 16 ? 8 + (n - 16 + 3) / 4 * 4 : 8;
}

inline __m128i Load(const std::uint8_t* p, int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
}
inline __m128i AbsDiff(__m128i x, __m128i y) {
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}
inline __m128i LessOrEqual(__m128i x, __m128i y) {
    return _mm_cmpeq_epi8(_mm_max_epu8(x, y), y);
}
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}
// All-ones 32-bit lanes where a luma byte differs by more than the threshold.
inline __m128i LumaMoves(__m128i x, __m128i y) {
    // Saturated subtraction leaves nonzero bytes only above the threshold. The 0x00FF mask keeps
    // the even (luma) bytes. Comparing 32-bit lanes with zero and inverting then marks whole
    // groups, as Exceeds does.
    const __m128i over =
        _mm_and_si128(_mm_subs_epu8(AbsDiff(x, y), _mm_set1_epi8(kMotionThreshold)), _mm_set1_epi16(0x00FF));
    return _mm_xor_si128(_mm_cmpeq_epi32(over, _mm_setzero_si128()), _mm_set1_epi32(-1));
}

} // namespace

void MoCompRowScalar(std::uint8_t* out, const MoCompRows& r, int n, int begin) {
    // A group is moving when newest and newest2 differ in luma, or when both the above/above2 and
    // below/below2 pairs do. Chroma bytes always go through EdgeValue, which returns their
    // vertical average.
    for (int g = begin; g < InteriorEnd(n); g += 4) {
        const bool moving = Exceeds(r.newest, r.newest2, g) ||
                            (Exceeds(r.above, r.above2, g) && Exceeds(r.below, r.below2, g));
        for (int t = g; t < g + 4; ++t) {
            const bool chroma = (t & 1) != 0;
            out[t] = static_cast<std::uint8_t>(chroma || moving ? EdgeValue(r, t)
                                                                : RoundedAverage(r.newest[t], r.newest2[t]));
        }
    }
}

int MoCompRowSse2(std::uint8_t* out, const MoCompRows& r, int n) {
    const int end = InteriorEnd(n);
    const __m128i chroma = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i ff = _mm_set1_epi8(-1);
    int i = 8;
    // Starts at 8, a group boundary, and stops before a partial block. The returned index is where
    // the scalar kernel continues.
    for (; i + 16 <= end; i += 16) {
        const __m128i a = Load(r.above, i), b = Load(r.below, i);
        const __m128i aL = Load(r.above, i - 2), aR = Load(r.above, i + 2);
        const __m128i bL = Load(r.below, i - 2), bR = Load(r.below, i + 2);
        const __m128i s1 = _mm_avg_epu8(AbsDiff(a, bR), AbsDiff(b, aL));
        const __m128i s2 = _mm_avg_epu8(AbsDiff(a, bL), AbsDiff(b, aR));
        // Mask bytes are 0 or 0xFF, so OR-ing a mask into dd1 or dd2 gives 255 exactly where the
        // scalar code assigns it.
        const __m128i firstOut = LessOrEqual(s2, s1);
        const __m128i dd1 = _mm_or_si128(AbsDiff(aL, bR), firstOut);
        const __m128i dd2 = _mm_or_si128(AbsDiff(aR, bL), _mm_andnot_si128(firstOut, ff));
        const __m128i best = _mm_min_epu8(dd1, dd2);
        const __m128i diagonal = Select(LessOrEqual(dd1, dd2), _mm_avg_epu8(aL, bR), _mm_avg_epu8(aR, bL));
        const __m128i vertical = AbsDiff(a, b);
        const __m128i flat =
            _mm_or_si128(_mm_or_si128(LessOrEqual(vertical, best),
                                      _mm_cmpeq_epi8(_mm_subs_epu8(vertical, _mm_set1_epi8(kMotionThreshold)),
                                                     _mm_setzero_si128())),
                         chroma);
        const __m128i edge = Select(flat, _mm_avg_epu8(a, b), diagonal);
        const __m128i nw = Load(r.newest, i), h = Load(r.newest2, i);
        const __m128i moving = _mm_or_si128(LumaMoves(nw, h), _mm_and_si128(LumaMoves(a, Load(r.above2, i)),
                                                                            LumaMoves(b, Load(r.below2, i))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         Select(_mm_or_si128(moving, chroma), edge, _mm_avg_epu8(nw, h)));
    }
    return i;
}

void MoCompRow(std::uint8_t* out, const MoCompRows& r, int n) {
    MoCompRowScalar(out, r, n, MoCompRowSse2(out, r, n));
    // Edge groups last: the final one overlaps the interior when n is not a multiple of 8.
    const auto edge = [&](int from, int to) {
        for (int t = from; t < to; ++t) {
            out[t] = static_cast<std::uint8_t>(RoundedAverage(r.above[t], r.below[t]));
        }
    };
    edge(0, std::min(8, n));
    edge(std::max(0, n - 8), n);
}

void CMoComp::Reset() {
    inputPitch_ = outputPitch_ = lineLength_ = fieldHeight_ = 0;
    newestIsOdd_ = false;
    output_ = keptRows_ = rebuiltRows_ = nullptr;
    std::fill(std::begin(history_), std::end(history_), nullptr);
    copyLine_ = nullptr;
}

bool CMoComp::CopyLines(std::uint8_t* destination, const std::uint8_t* source, int bytes, int count,
                        int destinationStep, int sourceStep) const {
    if (!destination || !source) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        copyLine_(destination + static_cast<std::ptrdiff_t>(i) * destinationStep,
                  source + static_cast<std::ptrdiff_t>(i) * sourceStep, static_cast<std::uint32_t>(bytes));
    }
    return true;
}

bool CMoComp::Process(const DeinterlaceInfo* info) {
    if (!info) {
        return false;
    }
    const DeinterlaceView v = ResolveDeinterlaceInfo(*info);
    copyLine_ = v.copyLine;
    // Unlike Resolve, there is no fallback copy routine here: a null one returns false.
    if (!copyLine_ || v.fieldHeight < 1 || v.lineLength < 0) {
        return false;
    }
    inputPitch_ = v.inputPitch;
    outputPitch_ = v.outputPitch;
    lineLength_ = v.lineLength;
    fieldHeight_ = v.fieldHeight;
    output_ = v.output;
    for (int i = 0; i < 4; ++i) {
        history_[i] = v.field[i].data;
    }
    newestIsOdd_ = v.field[0].flags == kFieldOdd;
    // With an odd newest field, history 1 goes to rows 0, 2, ... and the rebuilt rows start one
    // line lower; with an even one it is the other way round.
    keptRows_ = output_ ? output_ + (newestIsOdd_ ? 0 : outputPitch_) : nullptr;
    rebuiltRows_ = output_ ? output_ + (newestIsOdd_ ? outputPitch_ : 0) : nullptr;

    const std::uint8_t* previous = history_[1];
    const std::ptrdiff_t lastOffset = static_cast<std::ptrdiff_t>(fieldHeight_ - 1);
    // These copies run before histories 0, 2 and 3 are checked, so a false return can follow after
    // history 1 is already written. With field height 1, both single-row copies write row 0.
    if (!CopyLines(rebuiltRows_, previous, lineLength_, 1, 0, 0) ||
        !CopyLines(rebuiltRows_ ? rebuiltRows_ + lastOffset * 2 * outputPitch_ : nullptr,
                   previous ? previous + lastOffset * inputPitch_ : nullptr, lineLength_, 1, 0, 0) ||
        !CopyLines(keptRows_, previous, lineLength_, fieldHeight_, 2 * outputPitch_, inputPitch_)) {
        return false;
    }
    if (!history_[0] || !history_[2] || !history_[3]) {
        return false;
    }
    // Every processor branch (SSE2 or SSE, 3DNow, the rest) interpolates alike.
    Interpolate();
    return true;
}

void CMoComp::Interpolate() const {
    const auto line = [this](int picture, int j) {
        return history_[picture] + static_cast<std::ptrdiff_t>(j) * inputPitch_;
    };
    for (int i = 1; i + 1 < fieldHeight_; ++i) {
        const int above = newestIsOdd_ ? i : i - 1;
        const MoCompRows rows{line(1, above), line(1, above + 1), line(0, i),
                              line(2, i),     line(3, above),     line(3, above + 1)};
        MoCompRow(rebuiltRows_ + static_cast<std::ptrdiff_t>(i) * 2 * outputPitch_, rows, lineLength_);
    }
}

} // namespace mavisto
