#pragma once

#include <cstdint>

namespace mavisto {

// Packed YUY2 (Y0 U Y1 V) to 24-bit B G R with the BT.601 studio-range coefficients. Per row: `pairs`
// pixel pairs, then the source skips sourceExtra bytes and the destination destinationExtra bytes.
void Yuy2ToBgr24Table(std::uint8_t* destination, const std::uint8_t* source, int pairs, int rows,
                      int destinationExtra, int sourceExtra);

// One row through the lookup tables, and through SIMD: SSE2 (whole groups of eight pairs), SSSE3, AVX2 and
// AVX-512 BW with VBMI (rows of at least 8, 16, 32 pairs, whole; only where supported). The SIMD rows
// return the pairs done.
void Yuy2ToBgr24RowTable(std::uint8_t* destination, const std::uint8_t* source, int pairs);
int Yuy2ToBgr24RowSse2(std::uint8_t* destination, const std::uint8_t* source, int pairs);
int Yuy2ToBgr24RowSsse3(std::uint8_t* destination, const std::uint8_t* source, int pairs);
int Yuy2ToBgr24RowAvx2(std::uint8_t* destination, const std::uint8_t* source, int pairs);
int Yuy2ToBgr24RowAvx512(std::uint8_t* destination, const std::uint8_t* source, int pairs);
bool Yuy2Ssse3Supported();
bool Yuy2Avx2Supported();
bool Yuy2Avx512Supported();

// The lookup tables: 10-bit blue, green and red terms packed per word, and the clamp table.
struct Yuy2Tables {
    std::uint32_t y[256];
    std::uint32_t u[256];
    std::uint32_t v[256];
    std::uint8_t clamp[812]; // index j + 21 for j = -21 .. 790
};
const Yuy2Tables& GetYuy2Tables();

// Status codes of DXConvertYUVtoRGB's argument checks.
enum ConvertStatus : int {
    kConvertOk = 0,
    kConvertNullBuffer = -1,
    kConvertBadSize = -2,
    kConvertTooWide = -3,
    kConvertTooHigh = -4,
};
constexpr int kConvertMaxWidth = 768;
constexpr int kConvertMaxHeight = 576;

int CheckConvertYUVtoRGB(const void* source, const void* destination, int width, int height);

// A whole frame: the checks, then rows (bottom source row first with flip), then 255 - b over the
// 3 x width x height destination bytes with invert. Rows stay 2 x width source and 3 x width
// destination bytes apart; with an odd width the lone last pixel of a row takes neutral chroma.
int ConvertYuy2Frame(const std::uint8_t* source, std::uint8_t* destination, int width, int height, bool flip,
                     bool invert);

} // namespace mavisto
