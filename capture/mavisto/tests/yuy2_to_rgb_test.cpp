/*
 * Unit tests for the YUY2-to-BGR24 converters. They cover fixed pixels against hand-computed
 * values, each SIMD row function against the table row function on random data, padding between
 * rows, and argument validation. They also cover the frame-level entry point with its two flags
 * and an odd width. The SIMD test seeds its generator, so a failure repeats on every run.
 */
#include "kernels/yuy2_to_rgb.h"
#include "test_frames.h"

#include <array>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mavisto {
namespace {

using testing::Bytes;
using ::testing::ElementsAreArray;

// Builds one pair with the same Y in both pixels and shared U and V, so both output pixels must be
// equal. Only their blue bytes are compared before the first pixel's BGR is returned.
std::array<int, 3> ConvertOne(int y, int u, int v) {
    const std::uint8_t pair[4] = {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(u),
                                  static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(v)};
    std::uint8_t out[6] = {};
    Yuy2ToBgr24Table(out, pair, 1, 1, 0, 0);
    EXPECT_EQ(out[0], out[3]);
    return {out[0], out[1], out[2]};
}

TEST(Yuy2ToRgb, GoldenPixels) {
    struct Case {
        int y, u, v;
        std::array<int, 3> bgr;
    };
    // Worked case: Y, U and V all 0 give luma -19, and green -19 + 50 + 104 = 135, while blue and
    // red clamp to 0.
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}},
        {235, 128, 128, {255, 255, 255}},
        {128, 128, 128, {130, 130, 130}},
        {81, 90, 240, {0, 0, 255}},
        {145, 54, 34, {1, 255, 0}},
        {41, 240, 110, {255, 0, 0}},
        {0, 0, 0, {0, 135, 0}},
        {255, 255, 255, {255, 125, 255}},
        // Exact halves round up: 1.164 x 125 = 145.5, 1.596 x 125 = 199.5, 1.596 x -125 = -199.5.
        {141, 128, 128, {146, 146, 146}},
        {16, 128, 253, {0, 0, 200}},
        {235, 128, 3, {255, 255, 56}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertOne(c.y, c.u, c.v), c.bgr) << c.y << "," << c.u << "," << c.v;
    }
}

TEST(Yuy2ToRgb, SimdRowsEqualTableRows) {
    struct Variant {
        const char* name;
        int (*row)(std::uint8_t*, const std::uint8_t*, int);
        // Gives how many pairs a variant converts. SSE2 converts whole groups of 8. The others
        // convert all pairs once there are at least 8, 16 or 32, and none below that.
        int (*expectedDone)(int pairs);
        bool supported;
    };
    const Variant variants[] = {
        {"SSE2", Yuy2ToBgr24RowSse2, [](int pairs) { return pairs / 8 * 8; }, true},
        {"SSSE3", Yuy2ToBgr24RowSsse3, [](int pairs) { return pairs < 8 ? 0 : pairs; }, Yuy2Ssse3Supported()},
        {"AVX2", Yuy2ToBgr24RowAvx2, [](int pairs) { return pairs < 16 ? 0 : pairs; }, Yuy2Avx2Supported()},
        {"AVX-512", Yuy2ToBgr24RowAvx512, [](int pairs) { return pairs < 32 ? 0 : pairs; },
         Yuy2Avx512Supported()}};
    std::mt19937 rng(7);
    for (const Variant& variant : variants) {
        if (!variant.supported) {
            std::printf("%s not supported by this processor: not tested\n", variant.name);
            continue;
        }
        // The counts sit one below, at and one above each group size, so both partial groups and
        // too-short rows are exercised.
        for (int pairs : {1, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 63, 64, 77, 360}) {
            const Bytes source = testing::RandomBytes(4 * pairs, rng);
            // The SIMD buffer has 8 spare 0xAB bytes after the 6 bytes per pair, to catch writes
            // past the row.
            Bytes table(6 * pairs, 0), simd(6 * pairs + 8, 0xAB);
            Yuy2ToBgr24RowTable(table.data(), source.data(), pairs);
            const int done = variant.row(simd.data(), source.data(), pairs);
            EXPECT_EQ(done, variant.expectedDone(pairs)) << variant.name;
            // The table function finishes what the variant left. For SSE2 with 17 pairs, done is
            // 16, and the last pair is read at byte 64 and written at byte 96.
            Yuy2ToBgr24RowTable(simd.data() + 6 * done, source.data() + 4 * done, pairs - done);
            EXPECT_EQ(Bytes(simd.begin(), simd.begin() + 6 * pairs), table) << variant.name << " " << pairs;
            EXPECT_EQ(simd[6 * pairs], 0xAB) << variant.name << " wrote past the row";
        }
    }
    // The whole-row converter, chaining the processor's variants.
    for (int pairs : {5, 13, 20, 45, 360}) {
        const Bytes source = testing::RandomBytes(4 * pairs, rng);
        Bytes table(6 * pairs, 0), whole(6 * pairs, 0);
        Yuy2ToBgr24RowTable(table.data(), source.data(), pairs);
        Yuy2ToBgr24Table(whole.data(), source.data(), pairs, 1, 0, 0);
        EXPECT_EQ(whole, table) << pairs;
    }
}

TEST(Yuy2ToRgb, ExtraBytesAndEmptyCounts) {
    const Bytes source = {16, 128, 235, 128, 0xFF, 0xFF, 235, 128, 16, 128};
    Bytes out(15, 0x55);
    // One pair per row, two rows. The expected bytes show the second row read at source offset 6
    // (4 + 2, skipping both 0xFF bytes) and written at offset 7 (6 + 1), so the 0x55 gap bytes
    // stay untouched.
    Yuy2ToBgr24Table(out.data(), source.data(), 1, 2, 1, 2);
    EXPECT_THAT(out,
                ElementsAreArray<int>({0, 0, 0, 255, 255, 255, 0x55, 255, 255, 255, 0, 0, 0, 0x55, 0x55}));
    // Zero pairs or zero rows must convert nothing. out[0] still holds the 0 of the black pixel.
    Yuy2ToBgr24Table(out.data(), source.data(), 0, 2, 0, 0);
    Yuy2ToBgr24Table(out.data(), source.data(), 2, 0, 0, 0);
    EXPECT_EQ(out[0], 0);
}

TEST(Yuy2ToRgb, ArgumentChecks) {
    std::uint8_t buffer[8] = {};
    struct Case {
        const void* source;
        void* destination;
        int width, height, status;
    };
    // The limits are inclusive: 768 × 576 passes, and one more column or row fails.
    const Case cases[] = {
        {nullptr, buffer, 2, 2, kConvertNullBuffer}, {buffer, nullptr, 2, 2, kConvertNullBuffer},
        {buffer, buffer, 0, 2, kConvertBadSize},     {buffer, buffer, 2, -1, kConvertBadSize},
        {buffer, buffer, 769, 2, kConvertTooWide},   {buffer, buffer, 768, 577, kConvertTooHigh},
        {buffer, buffer, 768, 576, kConvertOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckConvertYUVtoRGB(c.source, c.destination, c.width, c.height), c.status)
            << c.width << "x" << c.height;
    }
    // The frame converter reports the same status codes as the check.
    EXPECT_EQ(ConvertYuy2Frame(nullptr, buffer, 2, 1, false, false), kConvertNullBuffer);
    EXPECT_EQ(ConvertYuy2Frame(buffer, buffer, 769, 1, false, false), kConvertTooWide);
}

TEST(Yuy2ToRgb, FrameFlipAndInvert) {
    // 4 x 2: top row black, bottom row white.
    const Bytes source = {16, 128, 16, 128, 16, 128, 16, 128, 235, 128, 235, 128, 235, 128, 235, 128};
    Bytes out(24, 0);
    // Without flags, byte 0 would hold the black top row. Each flag here leaves white at byte 0,
    // and the second also leaves black in the last byte.
    ASSERT_EQ(ConvertYuy2Frame(source.data(), out.data(), 4, 2, true, false), kConvertOk);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[12], 0);
    ASSERT_EQ(ConvertYuy2Frame(source.data(), out.data(), 4, 2, false, true), kConvertOk);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[23], 0);
}

TEST(Yuy2ToRgb, OddWidthKeepsRowsAligned) {
    // 3 x 2: each row holds a pair and a lone pixel; rows are 6 source bytes apart.
    const Bytes source = {81, 90, 81, 240, 128, 0, 16, 128, 16, 128, 235, 0};
    Bytes out(18, 0x55);
    // Each row converts its pair and then the lone pixel. That pixel's second byte is 0, yet it
    // comes out grey 130 from Y 128 and white from Y 235, as with neutral chroma. All 18 bytes are
    // written, so none keep 0x55.
    ASSERT_EQ(ConvertYuy2Frame(source.data(), out.data(), 3, 2, false, false), kConvertOk);
    EXPECT_THAT(
        out, ElementsAreArray<int>({0, 0, 255, 0, 0, 255, 130, 130, 130, 0, 0, 0, 0, 0, 0, 255, 255, 255}));
}

} // namespace
} // namespace mavisto
