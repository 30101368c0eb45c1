/*
 * Checks every YUV triple against an integer model: B = 1.164 (Y − 16) + 2.018 (U − 128), G =
 * 1.164 (Y − 16) − 0.391 (U − 128) − 0.813 (V − 128), R = 1.164 (Y − 16) + 1.596 (V − 128). Each
 * term is rounded on its own, then the terms are summed and clamped to 0..255. The terms are
 * tabulated once per byte value. Each of the 65,536 (U, V) rows then goes through every supported
 * converter.
 */
#include "kernels/yuy2_to_rgb.h"

#include <gtest/gtest.h>
#include <vector>

namespace mavisto {
namespace {

// Rounds toward negative infinity for positive b, where C++ division truncates. FloorDiv(-1, 1000)
// is -((1 + 999) / 1000) = -1, while -1 / 1000 is 0.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// rnd(c x k) for c = coefficient / 1000, in integers.
int Term(int coefficient, int k) {
    // Adding 500 before flooring rounds halves upward. 1596 × -125 + 500 = -199000 gives -199, so
    // -199.5 becomes -199, and 1164 × 125 + 500 = 146000 gives 146.
    return FloorDiv(coefficient * k + 500, 1000);
}
std::uint8_t Clamp(int x) {
    return static_cast<std::uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
}

// Every (Y, U, V): rows of 128 pairs (Y 0..255) for each (U, V), through each row converter (the SIMD
// ones in whole groups) and the whole-row converter, against the closed form.
TEST(Yuy2ToRgbExhaustive, EveryYuvMatchesTheClosedForm) {
    int lumaTerm[256], blueTerm[256], greenU[256], greenV[256], redTerm[256];
    for (int i = 0; i < 256; ++i) {
        lumaTerm[i] = Term(1164, i - 16);
        blueTerm[i] = Term(2018, i - 128);
        greenU[i] = Term(-391, i - 128);
        greenV[i] = Term(-813, i - 128);
        redTerm[i] = Term(1596, i - 128);
    }
    struct Row {
        const char* name;
        void (*convert)(std::uint8_t*, const std::uint8_t*);
        bool supported;
    };
    // The SIMD lambdas ignore the returned pair count. 128 pairs is a whole number of groups for
    // every variant, so each converts the full row.
    const Row rows[] = {
        {"table", [](std::uint8_t* d, const std::uint8_t* s) { Yuy2ToBgr24RowTable(d, s, 128); }, true},
        {"SSE2", [](std::uint8_t* d, const std::uint8_t* s) { Yuy2ToBgr24RowSse2(d, s, 128); }, true},
        {"SSSE3", [](std::uint8_t* d, const std::uint8_t* s) { Yuy2ToBgr24RowSsse3(d, s, 128); },
         Yuy2Ssse3Supported()},
        {"AVX2", [](std::uint8_t* d, const std::uint8_t* s) { Yuy2ToBgr24RowAvx2(d, s, 128); },
         Yuy2Avx2Supported()},
        {"AVX-512", [](std::uint8_t* d, const std::uint8_t* s) { Yuy2ToBgr24RowAvx512(d, s, 128); },
         Yuy2Avx512Supported()},
        {"whole row", [](std::uint8_t* d, const std::uint8_t* s) { Yuy2ToBgr24Table(d, s, 128, 1, 0, 0); },
         true},
    };
    // The 512 source bytes are 128 pairs, or 256 pixels whose Y bytes at even offsets run 0..255.
    // The 768 output bytes hold 256 three-byte pixels.
    std::vector<std::uint8_t> source(512), out(768);
    for (int y = 0; y < 256; ++y) {
        source[2 * y] = static_cast<std::uint8_t>(y);
    }
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            // Every pair shares the same U and V, so output pixel y checks exactly (y, u, v).
            for (int p = 0; p < 128; ++p) {
                source[4 * p + 1] = static_cast<std::uint8_t>(u);
                source[4 * p + 3] = static_cast<std::uint8_t>(v);
            }
            for (const Row& row : rows) {
                if (!row.supported) {
                    continue;
                }
                row.convert(out.data(), source.data());
                for (int y = 0; y < 256; ++y) {
                    // Output order is blue, green, red. Green adds two separately rounded chroma
                    // terms before clamping.
                    const std::uint8_t expected[3] = {Clamp(lumaTerm[y] + blueTerm[u]),
                                                      Clamp(lumaTerm[y] + greenU[u] + greenV[v]),
                                                      Clamp(lumaTerm[y] + redTerm[v])};
                    for (int c = 0; c < 3; ++c) {
                        if (out[3 * y + c] != expected[c]) {
                            // FAIL() returns from the test, so only the first mismatch is
                            // reported.
                            FAIL() << row.name << ": mismatch at y=" << y << " u=" << u << " v=" << v;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace mavisto
