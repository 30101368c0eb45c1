/*
 * Reduces temporal noise in the newest field picture in place by pulling each byte towards the
 * matching byte of a reference field, more strongly where little motion is measured. Each row is
 * split into eight-byte groups, and each group gets a sum of absolute differences against the
 * reference. ChainLine folds that sum into a per-group motion state kept across calls, spreads it
 * to neighbouring groups, counts it in a histogram and turns it into a strength; the update step
 * then moves the bytes. The SSE2 and scalar versions of the difference and update steps compute
 * the same values; the SSE2 ones handle two groups per step and leave an odd last group to the
 * scalar code. The histogram updates the shared estimate after each call, and that estimate sets
 * the parameters of later calls.
 */
#include "kernels/adaptive_noise.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace mavisto {
namespace {

// A strength of this value keeps the current bytes unchanged; ChainLine produces it only for
// products of 78643 or more.
constexpr std::uint16_t kSaturated = 65535;

// Caps at 65535 instead of wrapping in the 16-bit lanes of the motion state; e.g. 65000 + 1000
// gives 65535.
std::uint16_t AddSaturated(std::uint16_t a, int b) {
    return static_cast<std::uint16_t>(std::min(65535, a + b));
}
int SubSaturated(int a, int b) {
    return std::max(0, a - b);
}

struct Band {
    const DeinterlaceView* view;
    const NoiseParameters* params;
    std::uint8_t* state;
    std::uint32_t* histogram;
    std::uint16_t* sads;      // one per group of the row
    std::uint32_t* strengths; // one per group of the row
};

// Each group owns four 16-bit lanes in the state row with the same index as the picture row: lane
// 0 gathers motion, lanes 1 and 2 are cleared, and lane 3 holds the previous strength squared.
// Index 4 of one entry is lane 0 of the group to its right.
std::uint16_t* Entry(const Band& b, int bufferRow, int group) {
    return reinterpret_cast<std::uint16_t*>(
        b.state + static_cast<std::ptrdiff_t>(bufferRow) * b.view->inputPitch + 8 * group);
}

// Sum of absolute differences of each group's eight bytes; at most 8 x 255 = 2040, so it fits 16
// bits.
void SadsScalar(const std::uint8_t* c, const std::uint8_t* p, int groups, std::uint16_t* sads) {
    for (int x = 0; x < groups; ++x) {
        int sum = 0;
        for (int k = 0; k < 8; ++k) {
            sum += std::abs(c[8 * x + k] - p[8 * x + k]);
        }
        sads[x] = static_cast<std::uint16_t>(sum);
    }
}

// _mm_sad_epu8 sums each eight-byte half separately, leaving the low group's total in 16-bit word
// 0 and the high group's in word 4.
void SadsSse2(const std::uint8_t* c, const std::uint8_t* p, int groups, std::uint16_t* sads) {
    int x = 0;
    for (; x + 2 <= groups; x += 2) {
        const __m128i sad = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * x)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * x)));
        sads[x] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(sad));
        sads[x + 1] = static_cast<std::uint16_t>(_mm_extract_epi16(sad, 4));
    }
    SadsScalar(c + 8 * x, p + 8 * x, groups - x, sads + x);
}

// Moves the reference byte towards the current one by strength / 65536 of their distance, at least
// one step when they differ; e.g. c 100 and p 80 give 90 with strength 32768, 81 with strength 0,
// and 100 with kSaturated.
std::uint8_t MoveTowards(std::uint8_t c, std::uint8_t p, std::uint32_t strength) {
    const int d = std::abs(c - p);
    int adjust = strength == kSaturated ? d : std::max(static_cast<int>((d * strength) >> 16), d > 0 ? 1 : 0);
    return static_cast<std::uint8_t>(c > p ? p + adjust : p - adjust);
}

void UpdateScalar(std::uint8_t* c, const std::uint8_t* p, int groups, const std::uint32_t* strengths) {
    for (int x = 0; x < groups; ++x) {
        for (int k = 8 * x; k < 8 * x + 8; ++k) {
            c[k] = MoveTowards(c[k], p[k], strengths[x]);
        }
    }
}

// Gets the distance by ORing two saturating subtractions, scales each group's 16-bit lanes by that
// group's own strength with _mm_mulhi_epu16, and takes the minimum of distance and 1 as the
// one-step floor.
void UpdateSse2(std::uint8_t* c, const std::uint8_t* p, int groups, const std::uint32_t* strengths) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    int x = 0;
    for (; x + 2 <= groups; x += 2) {
        auto* cp = reinterpret_cast<__m128i*>(c + 8 * x);
        const __m128i vc = _mm_loadu_si128(cp);
        const __m128i vp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * x));
        const __m128i up = _mm_subs_epu8(vc, vp), down = _mm_subs_epu8(vp, vc);
        const __m128i d = _mm_or_si128(up, down);
        const auto lanes = [&](__m128i d16, std::uint32_t s) {
            const __m128i adjust = _mm_mulhi_epu16(d16, _mm_set1_epi16(static_cast<short>(s)));
            return _mm_max_epi16(adjust, _mm_min_epi16(d16, one));
        };
        __m128i adjust = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(d, zero), strengths[x]),
                                          lanes(_mm_unpackhi_epi8(d, zero), strengths[x + 1]));
        // Saturated strength keeps the current bytes: the whole difference.
        const __m128i full =
            _mm_set_epi64x(strengths[x + 1] == kSaturated ? -1 : 0, strengths[x] == kSaturated ? -1 : 0);
        // The short cast of 65535 would scale a distance d to d - 1, so saturated groups take the
        // full distance through this mask instead.
        adjust = _mm_or_si128(_mm_and_si128(full, d), _mm_andnot_si128(full, adjust));
        const __m128i rising = _mm_cmpeq_epi8(down, zero); // c >= p
        const __m128i result = _mm_or_si128(_mm_and_si128(rising, _mm_adds_epu8(vp, adjust)),
                                            _mm_andnot_si128(rising, _mm_subs_epu8(vp, adjust)));
        _mm_storeu_si128(cp, result);
    }
    UpdateScalar(c + 8 * x, p + 8 * x, groups - x, strengths + x);
}

// The motion chain of one band line: motion measure, shares, histogram, strength and new state.
void ChainLine(const Band& b, int r, const std::uint8_t* c, int groups) {
    const NoiseParameters& q = *b.params;
    // These are clamped into 16 bits so that t2 * s and deltaR * s, with s at most 65535, fit 32
    // bits.
    const auto deltaR = static_cast<std::uint32_t>(std::clamp(q.r1 - q.r2, 0, 65535));
    const int t1 = std::min(q.threshold1, 65535);
    const auto t2 = static_cast<std::uint32_t>(std::min(q.threshold2, 65535));
    for (int x = 0; x < groups; ++x) {
        std::uint16_t* entry = Entry(b, r + 1, x);
        // The group's motion is the motion carried in state row r + 1 plus this row's difference,
        // capped at motionCap.
        const int m = std::min<int>(q.motionCap, AddSaturated(entry[0], b.sads[x]));
        // These are 16.16 fractions of m pushed into neighbouring groups. The left group and row r
        // are already handled, so they keep the share for the next call; the right group and row r
        // + 2 use it in this call.
        const int horizontal = (m * q.horizontalShare) >> 16, vertical = (m * q.verticalShare) >> 16;
        if (x > 0) {
            Entry(b, r + 1, x - 1)[0] = AddSaturated(Entry(b, r + 1, x - 1)[0], horizontal);
        }
        entry[4] = AddSaturated(entry[4], horizontal); // lane 0 of the group on the right
        Entry(b, r, x)[0] = AddSaturated(Entry(b, r, x)[0], vertical);
        Entry(b, r + 2, x)[0] = AddSaturated(Entry(b, r + 2, x)[0], vertical);

        const std::uint8_t* g = c + 8 * x;
        // A group whose first four bytes include a value at or below 32, or at or above 240, is
        // counted in the last bucket instead of by its motion.
        const bool extreme = std::any_of(g, g + 4, [](std::uint8_t v) { return v <= 32 || v >= 240; });
        ++b.histogram[extreme ? kNoiseBuckets - 1 : std::min(kNoiseBuckets - 1, m)];

        // s is the previous strength squared; a higher value lowers both the gain and the factor.
        const std::uint32_t s = entry[3];
        const int gain = SubSaturated(SubSaturated(m, t1), static_cast<int>((t2 * s) >> 16));
        const int factor = SubSaturated(q.r1, static_cast<int>((deltaR * s) >> 16));
        const std::uint32_t product = static_cast<std::uint32_t>(gain) * static_cast<std::uint32_t>(factor);
        // Products under 65536 are used as they are, 65536 to 78642 become 65534 (still a partial
        // move), and larger ones become kSaturated. E.g. gain 10 with factor 5000 gives 50000;
        // gain 15 with the same factor gives 75000 and so 65534.
        const std::uint32_t strength = product < 65536 ? product : product < 78643 ? 65534 : 65535;
        b.strengths[x] = strength;
        // Lanes 0 to 2 are cleared for the next call's sums; lane 3 keeps strength squared in
        // 16.16, e.g. 32768 becomes 16384.
        entry[0] = entry[1] = entry[2] = 0;
        entry[3] = static_cast<std::uint16_t>((strength * strength) >> 16);
    }
}

} // namespace

// Over-allocates by 16 bytes and moves up 1 to 16 bytes to a 16-byte boundary, e.g. a block at
// 0x1008 gives 0x1010; the malloc pointer is stored just below the returned address for
// AlignedFree.
void* AlignedAlloc(std::size_t n) {
    auto* raw = static_cast<std::uint8_t*>(std::malloc(n + 16));
    if (!raw) {
        return nullptr;
    }
    std::uint8_t* aligned = raw + 16 - (reinterpret_cast<std::uintptr_t>(raw) & 15);
    std::memcpy(aligned - sizeof raw, &raw, sizeof raw);
    return aligned;
}

// Reads back the pointer that AlignedAlloc stored below p, so p must come from AlignedAlloc.
void AlignedFree(void* p) {
    if (!p) {
        return;
    }
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<std::uint8_t*>(p) - sizeof raw, sizeof raw);
    std::free(raw);
}

// Nulling the pointers makes the next filter call allocate again, and that also clears the motion
// state.
void CAdaptiveNoise::ReleaseBuffers() {
    AlignedFree(state_);
    AlignedFree(histogram_);
    state_ = nullptr;
    histogram_ = nullptr;
}

int CAdaptiveNoise::Filter(const DeinterlaceInfo* info) {
    return FilterWith<true>(info);
}

int CAdaptiveNoise::FilterScalar(const DeinterlaceInfo* info) {
    return FilterWith<false>(info);
}

template <bool Simd>
int CAdaptiveNoise::FilterWith(const DeinterlaceInfo* info) {
    // Every path returns this value; a missing info or a strength of 0 or below leaves the picture
    // untouched.
    constexpr int kDone = 1000;
    if (!info || noiseReduction_ <= 0) {
        return kDone;
    }
    const DeinterlaceView v = ResolveDeinterlaceInfo(*info);
    std::uint8_t* current = const_cast<std::uint8_t*>(v.field[0].data); // filtered in place
    const std::uint8_t* reference = v.field[0].flags == kFieldProgressive ? v.field[1].data : v.field[2].data;
    if (!current || !reference || v.fieldHeight <= 0 || v.lineLength < 0 || v.lineLength > v.inputPitch) {
        return kDone;
    }
    // The state is laid out by pitch and field height, so a change in either drops it, and the
    // motion history with it.
    if (v.inputPitch != pitchSeen_ || v.fieldHeight != fieldHeightSeen_) {
        pitchSeen_ = v.inputPitch;
        fieldHeightSeen_ = v.fieldHeight;
        ReleaseBuffers();
    }
    const std::size_t stateBytes = static_cast<std::size_t>(v.inputPitch) * v.fieldHeight;
    // The state is zeroed only when allocated, so motion carries from call to call; the histogram
    // is cleared on every call.
    if (!state_) {
        state_ = static_cast<std::uint8_t*>(AlignedAlloc(stateBytes));
        if (state_) {
            std::memset(state_, 0, stateBytes);
        }
    }
    if (!histogram_) {
        histogram_ = static_cast<std::uint32_t*>(AlignedAlloc(kNoiseBuckets * sizeof(std::uint32_t)));
    }
    if (!state_ || !histogram_) {
        return kDone;
    }
    std::memset(histogram_, 0, kNoiseBuckets * sizeof(std::uint32_t));

    SharedNoiseEstimate& shared = estimate_;
    // The estimate is read before the parameters are derived and updated from this call's
    // histogram at the end, so every filter sharing it steers the later calls.
    const NoiseEstimate estimate = shared.Read();
    const NoiseParameters params =
        DeriveNoiseParameters(motionMemory_, stability_, noiseReduction_, estimate);

    // Rows run from half of top (at least 1) to fieldHeight - 3, so the state rows r to r + 2
    // touched for each row stay inside fieldHeight rows.
    const int first = std::max(1, v.top / 2);
    const int last = v.fieldHeight - 3;
    // One group fewer than fits, so that lane 0 right of the last group stays inside lineLength;
    // e.g. lineLength 1440 gives 179 groups and leaves the last 8 bytes unfiltered.
    const int groups = std::max(0, v.lineLength / 8 - 1);
    if (first <= last && groups > 0) {
        // State row last + 1 is refilled on every call, with the high estimate rounded into each
        // 32-bit word across lineLength bytes; the last row reads it as its carried motion.
        auto* seed =
            reinterpret_cast<std::uint32_t*>(state_ + static_cast<std::ptrdiff_t>(last + 1) * v.inputPitch);
        std::fill(seed, seed + v.lineLength / 4, static_cast<std::uint32_t>(estimate.high + 0.5));
    }
    std::vector<std::uint16_t> sads(static_cast<std::size_t>(groups));
    std::vector<std::uint32_t> strengths(static_cast<std::size_t>(groups));
    const Band band{&v, &params, state_, histogram_, sads.data(), strengths.data()};
    for (int r = first; r <= last; ++r) {
        std::uint8_t* c = current + static_cast<std::ptrdiff_t>(r) * v.inputPitch;
        const std::uint8_t* p = reference + static_cast<std::ptrdiff_t>(r) * v.inputPitch;
        (Simd ? SadsSse2 : SadsScalar)(c, p, groups, sads.data());
        ChainLine(band, r, c, groups);
        (Simd ? UpdateSse2 : UpdateScalar)(c, p, groups, strengths.data());
    }
    shared.Update(histogram_, params.motionCap, motionMemory_,
                  NoiseFrameSizes{v.lineLength, v.frameWidth, v.top, v.bottom});
    return kDone;
}

// Starting only marks the host active; the first filter call allocates the buffers.
void DenoiseHost::Start() {
    std::lock_guard lock(mutex_);
    started_ = true;
}

// Frees the filter's buffers only after a Start and otherwise writes a message to stderr; either
// way the host ends inactive.
void DenoiseHost::Stop() {
    std::lock_guard lock(mutex_);
    if (started_) {
        noise_.ReleaseBuffers();
    } else {
        std::fputs("denoise cannot stop string.\n", stderr);
    }
    started_ = false;
}

} // namespace mavisto
