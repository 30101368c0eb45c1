#include "kernels/yuy2_to_rgb.h"

#include <cmath>
#include <emmintrin.h>

namespace mavisto {
namespace {

int Rnd(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

std::uint32_t Pack(int blue, int green, int red) {
    return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 10 |
           static_cast<std::uint32_t>(red) << 20;
}

Yuy2Tables BuildTables() {
    Yuy2Tables t{};
    for (int i = 0; i < 256; ++i) {
        const int y = 20 + Rnd(1.164 * (i - 16));
        t.y[i] = Pack(y, y, y);
        t.u[i] = Pack(288 + Rnd(2.018 * (i - 128)), 56 + Rnd(-0.391 * (i - 128)), 0);
        t.v[i] = Pack(0, 128 + Rnd(-0.813 * (i - 128)), 224 + Rnd(1.596 * (i - 128)));
    }
    for (int j = -21; j <= 790; ++j) {
        t.clamp[j + 21] = static_cast<std::uint8_t>(j < 256 ? 0 : j <= 511 ? j - 256 : 255);
    }
    return t;
}

inline void PixelFromTables(const Yuy2Tables& t, std::uint8_t* out, std::uint32_t chroma, int y) {
    const std::uint32_t s = t.y[y] + chroma;
    const std::uint8_t* c = t.clamp + 21;
    out[0] = c[static_cast<int>(s & 0x3FF) - 52];
    out[1] = c[static_cast<int>((s >> 10) & 0x3FF) + 52];
    out[2] = c[static_cast<int>(s >> 20) + 12];
}

// Each term rnd(c x (k)) is computed exactly for every byte input as I x k + ((K x k + B) >> 15)
// (madd of (k, 1) with (K, B)); the luma term as k + ((mulhi(k << 7, 2687) + 16) >> 5).
constexpr short kBlueK = 590, kRedK = -13238, kBlueRedBias = 16450;
constexpr short kGreenUK = -12812, kGreenVK = -26640, kGreenBias = 16384;

inline __m128i Compact12(__m128i fourPixels) { // B G R 0 x 4 -> 12 bytes
    const __m128i low3 = _mm_set1_epi64x(0x0000000000FFFFFF), high3 = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i six =
        _mm_or_si128(_mm_and_si128(fourPixels, low3), _mm_and_si128(_mm_srli_epi64(fourPixels, 8), high3));
    const __m128i first6 = _mm_set_epi32(0, 0, 0x0000FFFF, -1),
                  next6 = _mm_set_epi32(0, -1, static_cast<int>(0xFFFF0000), 0);
    return _mm_or_si128(_mm_and_si128(six, first6), _mm_and_si128(_mm_srli_si128(six, 2), next6));
}

} // namespace

const Yuy2Tables& GetYuy2Tables() {
    static const Yuy2Tables tables = BuildTables();
    return tables;
}

void Yuy2ToBgr24RowTable(std::uint8_t* d, const std::uint8_t* s, int pairs) {
    const Yuy2Tables& t = GetYuy2Tables();
    for (int i = 0; i < pairs; ++i, s += 4, d += 6) {
        const std::uint32_t chroma = t.u[s[1]] + t.v[s[3]];
        PixelFromTables(t, d, chroma, s[0]);
        PixelFromTables(t, d + 3, chroma, s[2]);
    }
}

int Yuy2ToBgr24RowSse2(std::uint8_t* d, const std::uint8_t* s, int pairs) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF), ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    const __m128i blueRed =
        _mm_set_epi16(kBlueRedBias, kRedK, kBlueRedBias, kBlueK, kBlueRedBias, kRedK, kBlueRedBias, kBlueK);
    const __m128i green =
        _mm_set_epi16(kGreenBias, kGreenVK, kGreenBias, kGreenUK, kGreenBias, kGreenVK, kGreenBias, kGreenUK);
    const int whole = pairs & ~3;
    for (int i = 0; i < whole; i += 4, s += 16, d += 24) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i ky = _mm_sub_epi16(_mm_and_si128(x, lowByte), _mm_set1_epi16(16));
        const __m128i kc = _mm_sub_epi16(_mm_srli_epi16(x, 8), _mm_set1_epi16(128)); // u0 v0 u1 v1 ...
        const __m128i luma = _mm_add_epi16(
            ky, _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(ky, 7), _mm_set1_epi16(2687)),
                                             _mm_set1_epi16(16)),
                               5));
        const __m128i lo = _mm_unpacklo_epi16(kc, ones), hi = _mm_unpackhi_epi16(kc, ones);
        const __m128i br = _mm_add_epi16(_mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(lo, blueRed), 15),
                                                         _mm_srai_epi32(_mm_madd_epi16(hi, blueRed), 15)),
                                         _mm_slli_epi16(kc, 1)); // Ub Vr per pair
        const __m128i g2 = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(lo, green), 15),
                                           _mm_srai_epi32(_mm_madd_epi16(hi, green), 15)); // Ug Vg per pair
        const __m128i g = _mm_add_epi16(g2, _mm_srli_epi32(g2, 16));
        const auto spread = [](__m128i v, int pick) { // the pair's value for both of its pixels
            return pick == 0 ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xA0), 0xA0)
                             : _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xF5), 0xF5);
        };
        const __m128i blue = _mm_add_epi16(luma, spread(br, 0));
        const __m128i red = _mm_add_epi16(luma, spread(br, 1));
        const __m128i grn = _mm_add_epi16(luma, spread(g, 0));
        const __m128i bg = _mm_packus_epi16(blue, grn);
        const __m128i r8 = _mm_packus_epi16(red, red);
        const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
        const __m128i r0 = _mm_unpacklo_epi8(r8, zero);
        const __m128i first = Compact12(_mm_unpacklo_epi16(bgPairs, r0));
        const __m128i second = Compact12(_mm_unpackhi_epi16(bgPairs, r0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_srli_si128(second, 4));
    }
    return whole;
}

void Yuy2ToBgr24Table(std::uint8_t* destination, const std::uint8_t* source, int pairs, int rows,
                      int destinationExtra, int sourceExtra) {
    if (pairs <= 0 || rows <= 0) {
        return;
    }
    for (int row = 0; row < rows; ++row) {
        const int done = Yuy2ToBgr24RowSse2(destination, source, pairs);
        Yuy2ToBgr24RowTable(destination + 6 * done, source + 4 * done, pairs - done);
        destination += 6 * pairs + destinationExtra;
        source += 4 * pairs + sourceExtra;
    }
}

int CheckConvertYUVtoRGB(const void* source, const void* destination, int width, int height) {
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
        const std::uint8_t* s =
            source + static_cast<std::ptrdiff_t>(flip ? height - 1 - row : row) * 2 * width;
        std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(row) * 3 * width;
        Yuy2ToBgr24Table(d, s, pairs, 1, 0, 0);
        if (odd) {
            const std::uint8_t last[4] = {s[4 * pairs], 128, s[4 * pairs], 128};
            std::uint8_t pixel[6];
            Yuy2ToBgr24RowTable(pixel, last, 1);
            d[6 * pairs] = pixel[0];
            d[6 * pairs + 1] = pixel[1];
            d[6 * pairs + 2] = pixel[2];
        }
    }
    if (invert) {
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(3) * width * height;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            destination[i] = static_cast<std::uint8_t>(~destination[i]);
        }
    }
    return kConvertOk;
}

} // namespace mavisto
