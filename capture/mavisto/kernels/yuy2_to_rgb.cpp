/*
 * Converts packed YUY2 rows, where each 4-byte pair Y0 U Y1 V becomes 6 bytes of 24-bit BGR.
 * Yuy2ToBgr24Table runs the SIMD row converters the processor reports, widest first, each starting
 * at the first pair the previous ones left. The lookup-table converter then finishes what remains.
 * The SSSE3, AVX2 and AVX-512 forms convert a whole row or nothing, while SSE2 takes whole groups
 * of eight pairs. ConvertYuy2Frame validates sizes, can flip rows, gives an odd last pixel neutral
 * chroma, and can invert every output byte.
 */
#include "kernels/yuy2_to_rgb.h"

#include <array>
#include <cmath>
#include <immintrin.h>
#include <vector>

namespace mavisto {
namespace {

// Rounds halves toward plus infinity: -2.5 gives -2 and 2.5 gives 3.
int Rnd(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

// Three 10-bit fields (blue in bits 0-9, green 10-19, red 20-29), so adding table entries adds all
// three channels at once.
std::uint32_t Pack(int blue, int green, int red) {
    return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 10 |
           static_cast<std::uint32_t>(red) << 20;
}

Yuy2Tables BuildTables() {
    Yuy2Tables t{};
    for (int i = 0; i < 256; ++i) {
        // Fields never leave 0..1023, so sums never carry into the next field. Blue in y + u runs
        // from 1 + 30 = 31 to 298 + 544 = 842, green in y + u + v from 32 to 636, and red from 21
        // to 725.
        const int y = 20 + Rnd(1.164 * (i - 16));
        t.y[i] = Pack(y, y, y);
        t.u[i] = Pack(288 + Rnd(2.018 * (i - 128)), 56 + Rnd(-0.391 * (i - 128)), 0);
        t.v[i] = Pack(0, 128 + Rnd(-0.813 * (i - 128)), 224 + Rnd(1.596 * (i - 128)));
    }
    // Covers j = -21..790, stored 21 entries up so that entry 0 is j = -21. Below 256 maps to 0,
    // 256..511 to j - 256, and above to 255.
    for (int j = -21; j <= 790; ++j) {
        t.clamp[j + 21] = static_cast<std::uint8_t>(j < 256 ? 0 : j <= 511 ? j - 256 : 255);
    }
    return t;
}

inline void PixelFromTables(const Yuy2Tables& t, std::uint8_t* out, std::uint32_t chroma, int y) {
    const std::uint32_t s = t.y[y] + chroma;
    const std::uint8_t* c = t.clamp + 21;
    // The channels' constant offsets (blue 20 + 288 = 308, green 20 + 56 + 128 = 204, red 20 + 224
    // = 244) are moved to 256 by -52, +52 and +12. The lookup then clamps to 0..255, and blue's
    // extremes 31 - 52 = -21 and 842 - 52 = 790 are exactly the table's ends.
    out[0] = c[static_cast<int>(s & 0x3FF) - 52];
    out[1] = c[static_cast<int>((s >> 10) & 0x3FF) + 52];
    out[2] = c[static_cast<int>(s >> 20) + 12];
}

// Each term rnd(c x k) is computed exactly for every byte input: as (mulhi(k << 7, K) + B) >> S, or for
// the red term (too fine for 16 bits) as 2k + ((K x k + B) >> 15) through madd of (k, 1) with (K, B).
inline __m128i Term(__m128i k7, short factor, short bias, int shift) {
    // Inputs arrive shifted left by 7, so mulhi yields k x factor / 512 before the bias and the
    // arithmetic shift.
    return _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(k7, _mm_set1_epi16(factor)), _mm_set1_epi16(bias)),
                          shift);
}

inline __m128i RedTerm(__m128i kv) {
    // The factor word holds -13238 low and 16450 high, matching the (kv, 1) lanes from the
    // unpacks. For kv = -128: (1694464 + 16450) >> 15 = 52, plus 2 x -128 gives -204, well inside
    // packs' range.
    const __m128i ones = _mm_set1_epi16(1), factors = _mm_set1_epi32((16450 << 16) | (-13238 & 0xFFFF));
    const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(kv, ones), factors), 15);
    const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(kv, ones), factors), 15);
    return _mm_add_epi16(_mm_packs_epi32(low, high), _mm_slli_epi16(kv, 1));
}

// Two bytes per pair: low from `low`, high from `high` (both clamped to 0..255).
inline __m128i PairWords(__m128i low, __m128i high) {
    // packus is where every channel is clamped. The unpack then pairs byte i of low with byte i of
    // high.
    const __m128i bytes = _mm_packus_epi16(low, high);
    return _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
}

// Two pairs of B G R B G R 0 0 in 64-bit lanes -> 12 bytes.
inline __m128i Compact12(__m128i twoPairs) {
    // Keeps bytes 0-5 and moves bytes 8-13 down to 6-11. Bytes 12-15 stay zero, which the stores'
    // shifts and ORs rely on.
    const __m128i first6 = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    const __m128i next6 = _mm_set_epi32(0, -1, static_cast<int>(0xFFFF0000), 0);
    return _mm_or_si128(_mm_and_si128(twoPairs, first6), _mm_and_si128(_mm_srli_si128(twoPairs, 2), next6));
}

// SSSE3, AVX2 and AVX-512. Each term t(x) = (+-mulhi(x * scale, factor) + bias) >> shift, x * scale from one
// madd of bytes, equals its rounded product for all 256 byte values (constants from an exhaustive search).
struct TermConstants {
    int scale, factor, bias, shift;
};
// Luma: 38 x 64241 / 65536 / 32 = 1.164, and the bias -580 / 32 = -18.125 folds in both the -16
// offset and the rounding half. Y 16: 608, mulhi 595, minus 580 is 15, >> 5 gives 0. Y 235: 8930,
// mulhi 8753, minus 580 is 8173, >> 5 gives 255.
constexpr TermConstants kLuma{38, 64241, -580, 5}, kBlue{66, 64124, -8250, 5}, kRed{64, 52297, -6521, 5};
// Green is negative, so its bias holds 128 x coefficient plus the half: 3234 / 64 = 50.5 for U
// (0.391) and 6690 / 64 = 104.5 for V (0.813).
constexpr TermConstants kGreenU{66, 24847, 3234, 6}, kGreenV{64, 53272, 6690, 6}; // subtracted from bias

// Blue and red share one madd and one shift, the green terms too.
static_assert(kBlue.scale == kGreenU.scale && kRed.scale == kGreenV.scale && kBlue.shift == kRed.shift &&
              kGreenU.shift == kGreenV.shift);

// The 32-bit word of two 16-bit lanes.
constexpr int LanePair(int low, int high) {
    // Masking the low half keeps a negative value such as -580 from filling the high half with
    // sign bits.
    return static_cast<int>(static_cast<std::uint32_t>(high) << 16 |
                            (static_cast<std::uint32_t>(low) & 0xFFFF));
}

// The sums, per pair in 16-bit lanes: (B0, R1), (R0, B1), (G0, G1). Packing two of them (four pairs each)
// fills a 16-byte lane; this is where byte `byte` (B0 G0 R0 B1 G1 R1) of pair q (0..3) lands, the greens
// packed as the `greenHalf` (0, 1) half of their lane.
constexpr bool IsGreen(int byte) {
    return byte == 1 || byte == 4;
}

constexpr int PackedIndex(int q, int byte, int greenHalf) {
    // After packing sums[0] (B0, R1) into bytes 0-7 and sums[1] (R0, B1) into bytes 8-15, B0 sits
    // at 2q, R1 at 2q + 1, R0 at 8 + 2q and B1 at 9 + 2q. The -1 entries are green bytes, which
    // take the other branch.
    constexpr int kOffsets[6] = {0, -1, 8, 9, -1, 1};
    return IsGreen(byte) ? 8 * greenHalf + 2 * q + (byte == 4) : 2 * q + kOffsets[byte];
}

// SSSE3 and AVX2: each 128-bit lane converts eight pairs, packed as `first` (blue and red of pairs 0-3),
// `second` (of pairs 4-7) and `greens` (pairs 0-3, then 4-7). Mask gathering output chunk `chunk` (16 of the
// lane's 48 bytes) from the greens or from the blue and red bytes; -128 leaves a zero. Chunk 1 takes pairs
// 2-3 from `first` and 4-5 from `second`, in disjoint dwords (odd ones from `first`): one blend of the two.
constexpr std::array<std::int8_t, 16> GatherMask(int chunk, bool greens) {
    std::array<std::int8_t, 16> mask{};
    for (int i = 0; i < 16; ++i) {
        // Output byte 16, at chunk 1 and i 0, is byte 4 (G1) of pair 2, taken from greens at 2 x 2
        // + 1 = 5.
        const int pair = (16 * chunk + i) / 6, byte = (16 * chunk + i) % 6;
        mask[i] =
            static_cast<std::int8_t>(IsGreen(byte) == greens ? PackedIndex(pair % 4, byte, pair / 4) : -128);
    }
    return mask;
}
constexpr std::array<std::int8_t, 16> kGatherMasks[2][3] = {
    {GatherMask(0, false), GatherMask(1, false), GatherMask(2, false)},
    {GatherMask(0, true), GatherMask(1, true), GatherMask(2, true)}};
// Swaps the two words of each dword, so each luma word meets the other chroma term.
constexpr std::array<std::int8_t, 16> kSwapHalves = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Four pairs -> the three sums, before clamping.
[[gnu::target("ssse3")]] inline void SumsSsse3(__m128i v, __m128i sums[3]) {
    const auto lanes = [](int low, int high) {
        return _mm_set1_epi32(LanePair(low, high));
    };
    const __m128i swap = Load(kSwapHalves.data());
    // maddubs multiplies unsigned source bytes by signed weight bytes and adds neighbours. The
    // weight bytes (38, 0) give 38 x Y and drop the chroma byte. Products reach at most 255 x 66 =
    // 16830, so nothing saturates.
    const __m128i luma =
        _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_maddubs_epi16(v, lanes(kLuma.scale, kLuma.scale)),
                                                     lanes(kLuma.factor, kLuma.factor)),
                                     lanes(kLuma.bias, kLuma.bias)),
                       kLuma.shift);
    // With weight bytes (0, 66) and (0, 64), a pair's first word becomes 66 x U and its second 64
    // x V. Blue and the U green term come from the first, red and the V green term from the
    // second.
    const __m128i chroma = _mm_maddubs_epi16(v, lanes(kBlue.scale << 8, kRed.scale << 8));
    const __m128i blueRed =
        _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epu16(chroma, lanes(kBlue.factor, kRed.factor)),
                                     lanes(kBlue.bias, kRed.bias)),
                       kBlue.shift);
    const __m128i greens =
        _mm_srai_epi16(_mm_sub_epi16(lanes(kGreenU.bias, kGreenV.bias),
                                     _mm_mulhi_epu16(chroma, lanes(kGreenU.factor, kGreenV.factor))),
                       kGreenU.shift);
    // With luma (Y0, Y1) and blue-red (blue, red), sums[0] is (Y0 + blue, Y1 + red) and sums[1] is
    // (Y0 + red, Y1 + blue). sums[2] adds both green terms to each luma.
    sums[0] = _mm_add_epi16(luma, blueRed);
    sums[1] = _mm_add_epi16(luma, _mm_shuffle_epi8(blueRed, swap));
    sums[2] = _mm_add_epi16(_mm_add_epi16(luma, greens), _mm_shuffle_epi8(greens, swap));
}

[[gnu::target("ssse3"), gnu::always_inline]] inline void GroupSsse3(std::uint8_t* d, const std::uint8_t* s,
                                                                    const __m128i (&masks)[2][3]) {
    __m128i a[3], b[3];
    SumsSsse3(Load(s), a);
    SumsSsse3(Load(s + 16), b);
    const __m128i first = _mm_packus_epi16(a[0], a[1]), second = _mm_packus_epi16(b[0], b[1]);
    // first holds pairs 0-3 and second pairs 4-7. greens holds pairs 0-3 in bytes 0-7 and pairs
    // 4-7 in bytes 8-15.
    const __m128i greens = _mm_packus_epi16(a[2], b[2]);
    const __m128i odd = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i blueRed[3] = {first, _mm_or_si128(_mm_and_si128(odd, first), _mm_andnot_si128(odd, second)),
                                second};
    // Each store ORs two gathers whose masks pick disjoint bytes; the other mask zeroes the rest.
    for (int k = 0; k < 3; ++k) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(d) + k,
            _mm_or_si128(_mm_shuffle_epi8(blueRed[k], masks[0][k]), _mm_shuffle_epi8(greens, masks[1][k])));
    }
}

[[gnu::target("avx2")]] inline __m256i Lanes(int low, int high) {
    return _mm256_set1_epi32(LanePair(low, high));
}

[[gnu::target("avx2")]] inline __m256i Broadcast(const std::array<std::int8_t, 16>& bytes) {
    return _mm256_broadcastsi128_si256(Load(bytes.data()));
}

// Four pairs per lane -> the three sums, before clamping.
[[gnu::target("avx2")]] inline void SumsAvx2(__m256i v, __m256i sums[3]) {
    const __m256i swap = Broadcast(kSwapHalves);
    const __m256i luma = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_maddubs_epi16(v, Lanes(kLuma.scale, kLuma.scale)),
                                            Lanes(kLuma.factor, kLuma.factor)),
                         Lanes(kLuma.bias, kLuma.bias)),
        kLuma.shift);
    const __m256i chroma = _mm256_maddubs_epi16(v, Lanes(kBlue.scale << 8, kRed.scale << 8));
    const __m256i blueRed =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(chroma, Lanes(kBlue.factor, kRed.factor)),
                                           Lanes(kBlue.bias, kRed.bias)),
                          kBlue.shift);
    const __m256i greens =
        _mm256_srai_epi16(_mm256_sub_epi16(Lanes(kGreenU.bias, kGreenV.bias),
                                           _mm256_mulhi_epu16(chroma, Lanes(kGreenU.factor, kGreenV.factor))),
                          kGreenU.shift);
    sums[0] = _mm256_add_epi16(luma, blueRed);
    sums[1] = _mm256_add_epi16(luma, _mm256_shuffle_epi8(blueRed, swap));
    sums[2] = _mm256_add_epi16(_mm256_add_epi16(luma, greens), _mm256_shuffle_epi8(greens, swap));
}

// Lane 0 converts pairs 0-7, lane 1 pairs 8-15.
[[gnu::target("avx2"), gnu::always_inline]] inline void GroupAvx2(std::uint8_t* d, const std::uint8_t* s,
                                                                  const __m256i (&masks)[2][3]) {
    __m256i a[3], b[3];
    // Shuffles and packs act per 128-bit lane. Lane 0 therefore gets s and s + 16 (pairs 0-7), and
    // lane 1 gets s + 32 and s + 48 (pairs 8-15).
    SumsAvx2(_mm256_inserti128_si256(_mm256_castsi128_si256(Load(s)), Load(s + 32), 1), a);
    SumsAvx2(_mm256_inserti128_si256(_mm256_castsi128_si256(Load(s + 16)), Load(s + 48), 1), b);
    const __m256i first = _mm256_packus_epi16(a[0], a[1]), second = _mm256_packus_epi16(b[0], b[1]);
    const __m256i greens = _mm256_packus_epi16(a[2], b[2]);
    // 0x55 takes the even dwords from second and the odd ones from first.
    const __m256i blueRed[3] = {first, _mm256_blend_epi32(first, second, 0x55), second};
    __m256i c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = _mm256_or_si256(_mm256_shuffle_epi8(blueRed[k], masks[0][k]),
                               _mm256_shuffle_epi8(greens, masks[1][k]));
    }
    auto* out = reinterpret_cast<__m256i*>(d);
    // c[k] holds chunk k of pairs 0-7 in lane 0 and of pairs 8-15 in lane 1. The three permutes
    // write c0.0 c1.0, c2.0 c0.1, c1.1 c2.1, which is output order.
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(c[0], c[1], 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(c[2], c[0], 0x30));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(c[1], c[2], 0x31));
}

// AVX-512 (BW, VBMI), 32 pairs: SumsAvx2 on 64-byte vectors, the halves swapped by rotation (zero-masking
// with all lanes set: the unmasked form draws a false uninitialised-value warning from GCC 12's header).
constexpr __mmask16 kAllLanes = 0xFFFF;

[[gnu::target("avx512bw")]] inline __m512i Lanes512(int low, int high) {
    return _mm512_set1_epi32(LanePair(low, high));
}

[[gnu::target("avx512bw")]] inline void SumsAvx512(__m512i v, __m512i sums[3]) {
    const __m512i luma = _mm512_srai_epi16(
        _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_maddubs_epi16(v, Lanes512(kLuma.scale, kLuma.scale)),
                                            Lanes512(kLuma.factor, kLuma.factor)),
                         Lanes512(kLuma.bias, kLuma.bias)),
        kLuma.shift);
    const __m512i chroma = _mm512_maddubs_epi16(v, Lanes512(kBlue.scale << 8, kRed.scale << 8));
    const __m512i blueRed =
        _mm512_srai_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(chroma, Lanes512(kBlue.factor, kRed.factor)),
                                           Lanes512(kBlue.bias, kRed.bias)),
                          kBlue.shift);
    const __m512i greens = _mm512_srai_epi16(
        _mm512_sub_epi16(Lanes512(kGreenU.bias, kGreenV.bias),
                         _mm512_mulhi_epu16(chroma, Lanes512(kGreenU.factor, kGreenV.factor))),
        kGreenU.shift);
    sums[0] = _mm512_add_epi16(luma, blueRed);
    // Rotating each dword by 16 swaps its two words, as kSwapHalves does in the narrower forms.
    sums[1] = _mm512_add_epi16(luma, _mm512_maskz_rol_epi32(kAllLanes, blueRed, 16));
    sums[2] = _mm512_add_epi16(_mm512_add_epi16(luma, greens), _mm512_maskz_rol_epi32(kAllLanes, greens, 16));
}

// Packed, lane L of `first` holds the blue and red of pairs 4L..4L+3, of `second` those of pairs 16+4L..,
// of `greens` the greens of both. Output part `part` (64 of the 192 bytes) permutes `first` and `second`
// and merges the green bytes (greenMask) from `greens`.
struct OutputPermutation {
    std::array<std::uint8_t, 64> blueRed{}, greens{};
    std::uint64_t greenMask = 0;
};
constexpr OutputPermutation MakeOutputPermutation(int part) {
    OutputPermutation p;
    for (int i = 0; i < 64; ++i) {
        // lane is the pair's 16-byte lane within its 16-pair half. pair / 16 selects first or
        // second (index bit 6 for permutex2var) and the half of greens.
        const int pair = (64 * part + i) / 6, byte = (64 * part + i) % 6, lane = pair % 16 / 4;
        const int index = 16 * lane + PackedIndex(pair % 4, byte, pair / 16);
        if (IsGreen(byte)) {
            p.greens[i] = static_cast<std::uint8_t>(index);
            // Only bytes with their bit set are overwritten by the masked permute over the
            // blue-red result.
            p.greenMask |= std::uint64_t{1} << i;
        } else {
            p.blueRed[i] = static_cast<std::uint8_t>(64 * (pair / 16) + index);
        }
    }
    return p;
}
constexpr OutputPermutation kOutputPermutations[3] = {MakeOutputPermutation(0), MakeOutputPermutation(1),
                                                      MakeOutputPermutation(2)};

[[gnu::target("avx512bw,avx512vbmi"), gnu::always_inline]] inline void GroupAvx512(std::uint8_t* d,
                                                                                   const std::uint8_t* s) {
    __m512i a[3], b[3];
    // a covers pairs 0-15 and b pairs 16-31, four pairs per 16-byte lane.
    SumsAvx512(_mm512_loadu_si512(s), a);
    SumsAvx512(_mm512_loadu_si512(s + 64), b);
    const __m512i first = _mm512_packus_epi16(a[0], a[1]), second = _mm512_packus_epi16(b[0], b[1]);
    const __m512i greens = _mm512_packus_epi16(a[2], b[2]);
    for (int part = 0; part < 3; ++part) {
        const OutputPermutation& p = kOutputPermutations[part];
        const __m512i blueRed = _mm512_permutex2var_epi8(first, _mm512_loadu_si512(p.blueRed.data()), second);
        _mm512_storeu_si512(
            d + 64 * part,
            _mm512_mask_permutexvar_epi8(blueRed, p.greenMask, _mm512_loadu_si512(p.greens.data()), greens));
    }
}

} // namespace

bool Yuy2Ssse3Supported() {
    // Queried once and cached in a function-local static.
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}

bool Yuy2Avx2Supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

bool Yuy2Avx512Supported() {
    static const bool supported = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return supported;
}

// Rows of at least a group: whole groups, then the last group again, overlapping (same bytes rewritten).
[[gnu::target("ssse3")]] int Yuy2ToBgr24RowSsse3(std::uint8_t* d, const std::uint8_t* s, int pairs) {
    // Returning 0 leaves a row shorter than one group to the narrower converters.
    if (pairs < 8) {
        return 0;
    }
    __m128i masks[2][3];
    for (int g = 0; g < 2; ++g) {
        for (int k = 0; k < 3; ++k) {
            masks[g][k] = Load(kGatherMasks[g][k].data());
        }
    }
    for (int i = 0; i + 8 <= pairs; i += 8) {
        GroupSsse3(d + 6 * i, s + 4 * i, masks);
    }
    if (pairs % 8 != 0) {
        // The tail reruns the last eight pairs. For 20 pairs, groups start at 0, 8 and then 12, so
        // output bytes 72-95 are written twice.
        GroupSsse3(d + 6 * (pairs - 8), s + 4 * (pairs - 8), masks);
    }
    return pairs;
}

[[gnu::target("avx2")]] int Yuy2ToBgr24RowAvx2(std::uint8_t* d, const std::uint8_t* s, int pairs) {
    if (pairs < 16) {
        return 0;
    }
    __m256i masks[2][3];
    for (int g = 0; g < 2; ++g) {
        for (int k = 0; k < 3; ++k) {
            masks[g][k] = Broadcast(kGatherMasks[g][k]);
        }
    }
    for (int i = 0; i + 16 <= pairs; i += 16) {
        GroupAvx2(d + 6 * i, s + 4 * i, masks);
    }
    if (pairs % 16 != 0) {
        GroupAvx2(d + 6 * (pairs - 16), s + 4 * (pairs - 16), masks);
    }
    return pairs;
}

[[gnu::target("avx512bw,avx512vbmi")]] int Yuy2ToBgr24RowAvx512(std::uint8_t* d, const std::uint8_t* s,
                                                                int pairs) {
    if (pairs < 32) {
        return 0;
    }
    for (int i = 0; i + 32 <= pairs; i += 32) {
        GroupAvx512(d + 6 * i, s + 4 * i);
    }
    if (pairs % 32 != 0) {
        GroupAvx512(d + 6 * (pairs - 32), s + 4 * (pairs - 32));
    }
    return pairs;
}

// Built once on first use and shared by every caller.
const Yuy2Tables& GetYuy2Tables() {
    static const Yuy2Tables tables = BuildTables();
    return tables;
}

void Yuy2ToBgr24RowTable(std::uint8_t* d, const std::uint8_t* s, int pairs) {
    const Yuy2Tables& t = GetYuy2Tables();
    for (int i = 0; i < pairs; ++i, s += 4, d += 6) {
        // One chroma sum serves both pixels of the pair; each pixel adds its own luma entry.
        const std::uint32_t chroma = t.u[s[1]] + t.v[s[3]];
        PixelFromTables(t, d, chroma, s[0]);
        PixelFromTables(t, d + 3, chroma, s[2]);
    }
}

int Yuy2ToBgr24RowSse2(std::uint8_t* d, const std::uint8_t* s, int pairs) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF), zero = _mm_setzero_si128();
    // Only whole groups of eight pairs; the caller passes the rest to the table converter.
    const int whole = pairs & ~7;
    for (int i = 0; i < whole; i += 8, s += 32, d += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        // Per pair (16-bit lanes): first luma, second luma, U, V.
        const __m128i lumas = _mm_packus_epi16(_mm_and_si128(a, lowByte), _mm_and_si128(b, lowByte));
        const __m128i chromas = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const auto luma = [](__m128i y) {
            // (y - 16) << 7 stays within -2048..30592. 128 x 19071 / 65536 / 32 is 1.164, and the
            // bias 16 is half of 32.
            return Term(_mm_slli_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), 7), 19071, 16, 5);
        };
        const __m128i y0 = luma(_mm_and_si128(lumas, lowByte)), y1 = luma(_mm_srli_epi16(lumas, 8));
        const __m128i ku = _mm_sub_epi16(_mm_and_si128(chromas, lowByte), _mm_set1_epi16(128));
        const __m128i kv = _mm_sub_epi16(_mm_srli_epi16(chromas, 8), _mm_set1_epi16(128));
        const __m128i ku7 = _mm_slli_epi16(ku, 7), kv7 = _mm_slli_epi16(kv, 7);
        // Blue 4133 with shift 2 gives 2.018. Green 3203 with shift 4 and 1665 with shift 2 give
        // -0.391 and -0.813 through their negative factors. Each bias is half the shift's divisor.
        const __m128i blue = Term(ku7, 4133, 2, 2);
        const __m128i green = _mm_add_epi16(Term(ku7, -3203, 8, 4), Term(kv7, -1665, 2, 2));
        const __m128i red = RedTerm(kv);
        // B0 G0 | R0 B1 | G1 R1 per pair.
        const __m128i w0 = PairWords(_mm_add_epi16(y0, blue), _mm_add_epi16(y0, green));
        const __m128i w1 = PairWords(_mm_add_epi16(y0, red), _mm_add_epi16(y1, blue));
        const __m128i w2 = PairWords(_mm_add_epi16(y1, green), _mm_add_epi16(y1, red));
        // For each pair this lays B0 G0 R0 B1 and then G1 R1 0 0 into one 64-bit lane, two pairs
        // per register, as Compact12 expects.
        const __m128i t0 = _mm_unpacklo_epi16(w0, w1), t1 = _mm_unpackhi_epi16(w0, w1);
        const __m128i z0 = _mm_unpacklo_epi16(w2, zero), z1 = _mm_unpackhi_epi16(w2, zero);
        const __m128i c0 = Compact12(_mm_unpacklo_epi32(t0, z0)), c1 = Compact12(_mm_unpackhi_epi32(t0, z0));
        const __m128i c2 = Compact12(_mm_unpacklo_epi32(t1, z1)), c3 = Compact12(_mm_unpackhi_epi32(t1, z1));
        auto* out = reinterpret_cast<__m128i*>(d);
        // The four 12-byte results fill 48 bytes: c0 with c1's first 4, then c1's last 8 with c2's
        // first 8, then c2's last 4 with c3.
        _mm_storeu_si128(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
    return whole;
}

namespace {

using RowConverter = int (*)(std::uint8_t*, const std::uint8_t*, int);

// The processor's SIMD row converters, widest first; each takes what it can of the rest of a row.
const std::vector<RowConverter>& SimdRowConverters() {
    // Built once. SSE2 is always listed, the others only where the processor reports them.
    static const std::vector<RowConverter> converters = [] {
        std::vector<RowConverter> c;
        if (Yuy2Avx512Supported()) {
            c.push_back(Yuy2ToBgr24RowAvx512);
        }
        if (Yuy2Avx2Supported()) {
            c.push_back(Yuy2ToBgr24RowAvx2);
        }
        if (Yuy2Ssse3Supported()) {
            c.push_back(Yuy2ToBgr24RowSsse3);
        }
        c.push_back(Yuy2ToBgr24RowSse2);
        return c;
    }();
    return converters;
}

} // namespace

void Yuy2ToBgr24Table(std::uint8_t* destination, const std::uint8_t* source, int pairs, int rows,
                      int destinationExtra, int sourceExtra) {
    if (pairs <= 0 || rows <= 0) {
        return;
    }
    const std::vector<RowConverter>& converters = SimdRowConverters();
    for (int row = 0; row < rows; ++row) {
        int done = 0;
        // Suppose 10 pairs, with AVX2 and SSSE3 reported: AVX2 returns 0 and SSSE3 takes all 10.
        // Without SSSE3, SSE2 takes 8 and the table converter the last 2.
        for (auto convert = converters.begin(); convert != converters.end() && done < pairs; ++convert) {
            done += (*convert)(destination + 6 * done, source + 4 * done, pairs - done);
        }
        // Also called when nothing is left, where its loop does nothing.
        Yuy2ToBgr24RowTable(destination + 6 * done, source + 4 * done, pairs - done);
        // Extra bytes after each row are skipped on both sides.
        destination += 6 * pairs + destinationExtra;
        source += 4 * pairs + sourceExtra;
    }
}

int CheckConvertYUVtoRGB(const void* source, const void* destination, int width, int height) {
    // Checks run in this order, and the first failure is returned.
    if (!source || !destination) {
        return kConvertNullBuffer;
    }
    if (width <= 0 || height <= 0) {
        return kConvertBadSize;
    }
    if (width > kConvertMaxWidth) {
        return kConvertTooWide;
    }
    return height > kConvertMaxHeight ? kConvertTooHigh : kConvertOk;
}

int ConvertYuy2Frame(const std::uint8_t* source, std::uint8_t* destination, int width, int height, bool flip,
                     bool invert) {
    if (const int status = CheckConvertYUVtoRGB(source, destination, width, height); status != kConvertOk) {
        return status;
    }
    const int pairs = width / 2;
    const bool odd = (width & 1) != 0;
    for (int row = 0; row < height; ++row) {
        // Source rows are 2 x width bytes and output rows 3 x width. With flip, source rows are
        // read from the bottom.
        const std::uint8_t* s =
            source + static_cast<std::ptrdiff_t>(flip ? height - 1 - row : row) * 2 * width;
        std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(row) * 3 * width;
        Yuy2ToBgr24Table(d, s, pairs, 1, 0, 0);
        if (odd) {
            // An odd last pixel has no chroma of its own. Its luma at s[4 x pairs] is paired with
            // itself and neutral chroma 128, and only the first 3 bytes are kept. Width 5, for
            // example, reads byte 8 and writes output bytes 12-14.
            const std::uint8_t last[4] = {s[4 * pairs], 128, s[4 * pairs], 128};
            std::uint8_t pixel[6];
            Yuy2ToBgr24RowTable(pixel, last, 1);
            d[6 * pairs] = pixel[0];
            d[6 * pairs + 1] = pixel[1];
            d[6 * pairs + 2] = pixel[2];
        }
    }
    if (invert) {
        // Runs after all rows, over every byte of the 3 x width x height output.
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(3) * width * height;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            destination[i] = static_cast<std::uint8_t>(~destination[i]);
        }
    }
    return kConvertOk;
}

} // namespace mavisto
