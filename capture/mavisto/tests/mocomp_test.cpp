/*
 * Tests CMoComp, which fills an interlaced frame's output from a FieldSet's pictures, and its row
 * kernels MoCompRow and MoCompRowScalar. Each test builds a FieldSet, calls Process on its info
 * block and compares output rows against picture 1's lines, against a rounded vertical average of
 * two of them, or against picture 0 where nothing moved. Further checks cover row lengths that are
 * no multiple of the vector width, full coverage of the output buffer, a two-line field, and
 * refusal without a copy routine or a previous picture.
 */
#include "kernels/mocomp.h"
#include "test_frames.h"

#include <gtest/gtest.h>

namespace mavisto {
namespace {

using testing::Bytes;
using testing::FieldSet;

// Halves round up: (3 + 4 + 1) / 2 = 4, while (3 + 5 + 1) / 2 = 4 stays exact.
int RoundedAverage(int a, int b) {
    return (a + b + 1) / 2;
}

// Pictures 2 and 3 are copies of 0 and 1, so no motion is seen. Rebuilt luma bytes inside the
// 8-byte margins come from picture 0's line i; odd bytes and the margins take the rounded average
// of the two picture 1 lines around the gap.
TEST(MoComp, StillSceneAveragesTheNewestFieldWithItsPredecessor) {
    std::mt19937 rng(1);
    for (std::int32_t flags : {kFieldOdd, kFieldEven}) {
        FieldSet f(40, 5, flags);
        f.Randomise(rng);
        std::copy(f.pictures[0].begin(), f.pictures[0].end(), f.pictures[2].begin());
        std::copy(f.pictures[1].begin(), f.pictures[1].end(), f.pictures[3].begin());
        CMoComp mocomp;
        ASSERT_TRUE(mocomp.Process(f.Info()));
        // Odd fields keep picture 1's lines on even output rows and rebuild the odd ones; even
        // fields swap this.
        const int kept = flags == kFieldOdd ? 0 : 1, rebuilt = 1 - kept;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(f.OutLine(2 * i + kept), f.PictureLine(1, i));
        }
        // The first and last rebuilt rows have a line on one side only, so they copy the nearest
        // line and skip the interpolation.
        EXPECT_EQ(f.OutLine(rebuilt), f.PictureLine(1, 0));
        EXPECT_EQ(f.OutLine(8 + rebuilt), f.PictureLine(1, 4));
        for (int i = 1; i < 4; ++i) {
            const int above = flags == kFieldOdd ? i : i - 1;
            const std::uint8_t* a = f.Line(1, above);
            const std::uint8_t* b = f.Line(1, above + 1);
            const std::uint8_t* out = f.Out(2 * i + rebuilt);
            for (int t = 0; t < 40; ++t) {
                const bool edge = t < 8 || t >= 32;
                const int expected = edge || t % 2 == 1 ? RoundedAverage(a[t], b[t]) : f.Line(0, i)[t];
                ASSERT_EQ(out[t], expected) << "row " << i << " byte " << t;
            }
        }
    }
}

TEST(MoComp, MovingDiagonalEdgeFollowsTheDiagonal) {
    // Previous field: edge after pixel 8 above the gap and after pixel 6 below it; the newest field moves.
    FieldSet f(48, 3, kFieldOdd);
    // Even bytes are luma; pictures 1 and 3 carry the edge while 0 and 2 are flat at 0 and 120, so
    // the pictures differ and the motion path runs.
    for (int h = 0; h < 4; ++h) {
        for (int j = 0; j < 3; ++j) {
            for (int x = 0; x < 24; ++x) {
                const int edgeAfter = j == 1 ? 8 : 6;
                f.Line(h, j)[2 * x] =
                    static_cast<std::uint8_t>(h % 2 == 1 ? (x <= edgeAfter ? 200 : 0) : 60 * h);
                f.Line(h, j)[2 * x + 1] = 128;
            }
        }
    }
    CMoComp mocomp;
    ASSERT_TRUE(mocomp.Process(f.Info()));
    const std::uint8_t* row = f.Out(3); // rebuilt row 1, between previous lines 1 and 2
    EXPECT_EQ(row[2 * 7], 200);
    EXPECT_EQ(row[2 * 8], 0);   // the vertical average would be 100
    EXPECT_EQ(row[2 * 5], 200); // flat above and below
    EXPECT_EQ(row[2 * 12], 0);
    EXPECT_EQ(row[2 * 8 + 1], 128);
}

// Lengths 22, 30 and 722 leave a tail past whole vector blocks. MoCompRow must match the scalar
// routine called with margin 8 inside, and give the plain average of rows 0 and 1 in the first and
// last 8 bytes.
TEST(MoComp, SimdRowsEqualScalarRows) {
    std::mt19937 rng(9);
    for (int n : {8, 16, 22, 30, 40, 722, 1440}) {
        Bytes in[6];
        for (auto& b : in) {
            b = testing::RandomBytes(n, rng);
        }
        // Half the luma bytes still, so that both the motion and the still paths run.
        for (int t = 0; t < n; t += 8) {
            in[3][t] = in[2][t];
        }
        const MoCompRows rows{in[0].data(), in[1].data(), in[2].data(),
                              in[3].data(), in[4].data(), in[5].data()};
        Bytes actual(n, 0);
        MoCompRow(actual.data(), rows, n);
        Bytes expected = actual;
        MoCompRowScalar(expected.data(), rows, n, 8);
        for (int t = 0; t < n; ++t) {
            if (t < 8 || t >= n - 8) {
                expected[t] = static_cast<std::uint8_t>(RoundedAverage(in[0][t], in[1][t]));
            }
        }
        EXPECT_EQ(actual, expected) << n;
    }
}

// The same input is processed into a buffer of 0x00 and then one of 0xFF; equal results prove no
// byte was skipped, since a skipped one would keep its two fillers.
TEST(MoComp, EveryByteOfEveryLineIsWritten) {
    std::mt19937 rng(4);
    for (int line : {18, 22, 722}) {
        FieldSet f(line, 4, kFieldEven);
        f.Randomise(rng);
        CMoComp mocomp;
        std::fill(f.output.begin(), f.output.end(), 0x00);
        ASSERT_TRUE(mocomp.Process(f.Info()));
        const Bytes first = f.output;
        std::fill(f.output.begin(), f.output.end(), 0xFF);
        ASSERT_TRUE(mocomp.Process(f.Info()));
        EXPECT_EQ(f.output, first) << line;
    }
}

// With two lines there is no gap between lines, so each line fills its own row and the rebuilt one
// next to it.
TEST(MoComp, FieldHeightTwoOnlyCopies) {
    std::mt19937 rng(2);
    FieldSet f(24, 2, kFieldOdd);
    f.Randomise(rng);
    CMoComp mocomp;
    ASSERT_TRUE(mocomp.Process(f.Info()));
    EXPECT_EQ(f.OutLine(0), f.PictureLine(1, 0));
    EXPECT_EQ(f.OutLine(1), f.PictureLine(1, 0));
    EXPECT_EQ(f.OutLine(2), f.PictureLine(1, 1));
    EXPECT_EQ(f.OutLine(3), f.PictureLine(1, 1));
}

// FieldSet fills its output with 0xEE, so the equality shows a failing Process writes nothing.
TEST(MoComp, FailsWithoutCopyRoutineOrPictures) {
    FieldSet noCopy(24, 3, kFieldOdd);
    noCopy.block.Info().copyLine = 0;
    CMoComp mocomp;
    EXPECT_FALSE(mocomp.Process(noCopy.Info()));
    EXPECT_EQ(noCopy.output, Bytes(noCopy.output.size(), 0xEE));

    FieldSet noPrevious(24, 3, kFieldOdd);
    noPrevious.block.PushField(nullptr, kFieldEven); // history 1 now the one before: still there
    noPrevious.block.PushField(noPrevious.pictures[0].data(), kFieldOdd);
    noPrevious.block.PushField(nullptr, kFieldEven);
    noPrevious.block.PushField(noPrevious.pictures[0].data(), kFieldOdd);
    EXPECT_FALSE(mocomp.Process(noPrevious.Info()));
    EXPECT_EQ(noPrevious.output, Bytes(noPrevious.output.size(), 0xEE));
    // CopyLines with a null source is refused.
    EXPECT_FALSE(mocomp.CopyLines(nullptr, noPrevious.output.data(), 4, 1, 0, 0));
}

} // namespace
} // namespace mavisto
