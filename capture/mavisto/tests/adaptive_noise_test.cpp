#include "kernels/adaptive_noise.h"
#include "test_frames.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mavisto {
namespace {

using testing::Bytes;
using testing::FieldSet;

TEST(AdaptiveNoise, DerivedParameters) {
    struct Case {
        int nr;
        double e1, e2;
        int t1, t2, stability, r1, r2, cap;
    };
    const Case cases[] = {
        {1, 75, 100, 45, 13, 20, 21845, 16384, 326},
        {10, 75, 100, 49, 15, 20, 3664, 2818, 341},
        {35, 75, 100, 60, 18, 20, 1047, 805, 386},
        {100, 75, 100, 89, 27, 20, 366, 282, 502},
        {255, 75, 100, 158, 47, 20, 144, 111, 779},
        {35, 10, 12, 5, 1, 20, 5851, 4501, 86},      // spread at least 5
        {1, 0, 40, 0, 0, 732, 21845, 16384, 254},    // T1 below 0: stability corrected
        {0, 75, 100, 44, 13, 20, 21845, 16384, 326}, // v = 3 and w = 4
    };
    for (const Case& c : cases) {
        NoiseEstimate e;
        e.low = c.e1;
        e.high = c.e2;
        const NoiseParameters p = DeriveNoiseParameters(83, 20, c.nr, e);
        EXPECT_EQ(p.verticalShare, 20674);
        EXPECT_EQ(p.horizontalShare, 6522);
        EXPECT_EQ(p.threshold1, c.t1) << c.nr << " " << c.e1 << " " << c.e2;
        EXPECT_EQ(p.threshold2, c.t2) << c.nr;
        EXPECT_EQ(p.stability, c.stability) << c.nr;
        EXPECT_EQ(p.r1, c.r1) << c.nr;
        EXPECT_EQ(p.r2, c.r2) << c.nr;
        EXPECT_EQ(p.motionCap, c.cap) << c.nr;
    }
    const NoiseParameters defaults = DeriveNoiseParameters(83, 20, 35, NoiseEstimate{});
    EXPECT_NEAR(defaults.spread, 27.9508, 1e-4);
    EXPECT_NEAR(defaults.v, 62.6099, 1e-4);
    EXPECT_NEAR(defaults.w, 81.3929, 1e-4);
}

std::vector<std::uint32_t> SyntheticHistogram() {
    std::vector<std::uint32_t> h(kNoiseBuckets, 0);
    for (int i = 0; i < 20; ++i) {
        h[i] = 3;
    }
    for (int i = 20; i < 30; ++i) {
        h[i] = 50;
    }
    for (int i = 36; i < 46; ++i) {
        h[i] = 400 - std::abs(i - 40) * 30;
    }
    h[1023] = 999;
    return h;
}

TEST(AdaptiveNoise, EstimatorUpdate) {
    // Low index 38 (running sum first above the line length), peak 41 after the median pass.
    struct Case {
        NoiseFrameSizes sizes;
        double weight, low, high;
    };
    const Case cases[] = {
        {{1440, 720, 0, 576}, 0.0009999825957895429, 74.99935463711675, 99.99897090783485},
        {{16, 8, 0, 8},
         0.8034735202492215,
         26.111111111111107,
         47.55555555555556}, // small frame: full weight
    };
    for (const Case& c : cases) {
        NoiseEstimate e;
        std::vector<std::uint32_t> h = SyntheticHistogram();
        EstimateNoise(e, h.data(), 386, 83, c.sizes);
        EXPECT_DOUBLE_EQ(e.peakMean, 88.2);
        EXPECT_DOUBLE_EQ(e.peakMeanSquare, 8336.2);
        EXPECT_DOUBLE_EQ(e.weight, c.weight);
        EXPECT_DOUBLE_EQ(e.low, c.low);
        EXPECT_DOUBLE_EQ(e.high, c.high);
    }
    NoiseEstimate unchanged;
    std::vector<std::uint32_t> empty(kNoiseBuckets, 0);
    EstimateNoise(unchanged, empty.data(), 386, 83, {16, 8, 0, 8});
    EXPECT_DOUBLE_EQ(unchanged.high, 100.0);
    EXPECT_DOUBLE_EQ(unchanged.weight, 0.001);
}

// A field set whose current picture (history 0) and reference are flat 100, with `difference` added
// to byte 2 (or to every byte) of every 8-byte group of the current picture.
struct NoiseFrame : FieldSet {
    NoiseFrame(int line, int fieldHeight, std::int32_t flags, int difference, bool everyByte = false)
        : FieldSet(line, fieldHeight, flags) {
        const int reference = flags == kFieldProgressive ? 1 : 2;
        std::fill(pictures[reference].begin(), pictures[reference].end(), 100);
        std::fill(pictures[0].begin(), pictures[0].end(), 100);
        for (std::size_t i = everyByte ? 0 : 2; i < pictures[0].size(); i += everyByte ? 1 : 8) {
            pictures[0][i] = static_cast<std::uint8_t>(100 + difference);
        }
    }
    int At(int line, int byte) const { return pictures[0][line * lineLength + byte]; }
};

TEST(AdaptiveNoise, SmallDifferencesMoveOneStepFromTheReference) {
    for (std::int32_t flags : {kFieldProgressive, kFieldOdd}) {
        SharedNoiseEstimate estimate;
        CAdaptiveNoise noise(estimate);
        NoiseFrame f(48, 8, flags, 3);
        EXPECT_EQ(noise.Filter(f.Info()), 1000);
        for (int line = 0; line < 8; ++line) {
            for (int group = 0; group < 6; ++group) {
                const bool filtered = line >= 1 && line <= 5 && group < 5;
                // The band's last line starts from the seeded motion rnd(E2) = 100: strength 45021.
                const int expected = !filtered ? 103 : line == 5 ? 102 : 101;
                EXPECT_EQ(f.At(line, 8 * group + 2), expected) << "line " << line << " group " << group;
            }
        }
    }
}

TEST(AdaptiveNoise, LargeDifferencesAndIdenticalPicturesStay) {
    // SAD 8 x 60 caps the motion at 386: strength 65535 keeps the current bytes.
    for (int difference : {0, 60}) {
        SharedNoiseEstimate estimate;
        CAdaptiveNoise noise(estimate);
        NoiseFrame f(48, 8, kFieldOdd, difference, true);
        const Bytes before = f.pictures[0];
        noise.Filter(f.Info());
        EXPECT_EQ(f.pictures[0], before) << difference;
    }
}

TEST(AdaptiveNoise, BandLimitsAndSwitchingOff) {
    struct Case {
        int fieldHeight, top, noiseReduction;
        std::vector<int> changedLines;
    };
    const Case cases[] = {
        {3, 0, 35, {}}, {4, 0, 35, {1}}, {8, 6, 35, {3, 4, 5}}, {8, 0, 0, {}}, {8, 0, -5, {}},
    };
    for (const Case& c : cases) {
        SharedNoiseEstimate estimate;
        CAdaptiveNoise noise(estimate);
        noise.SetNoiseReduction(c.noiseReduction);
        NoiseFrame f(48, c.fieldHeight, kFieldOdd, 3);
        f.block.Info().secondRect.top = c.top;
        noise.Filter(f.Info());
        std::vector<int> changed;
        for (int line = 0; line < c.fieldHeight; ++line) {
            if (f.At(line, 2) != 103) {
                changed.push_back(line);
            }
        }
        EXPECT_EQ(changed, c.changedLines) << c.fieldHeight << " " << c.top << " " << c.noiseReduction;
    }
}

TEST(AdaptiveNoise, SizeChangeDropsTheRememberedState) {
    // Big motion at 48 bytes, a frame at 64 bytes, then medium motion at 48 bytes: the object that saw
    // the size change must filter like a fresh one, and one that kept its state (the 64-byte frame went
    // to another object on the same estimate) differently.
    const auto big = [](CAdaptiveNoise& noise) {
        NoiseFrame f(48, 8, kFieldOdd, 60, true);
        noise.Filter(f.Info());
    };
    const auto other = [](CAdaptiveNoise& noise) {
        NoiseFrame f(64, 8, kFieldOdd, 0);
        noise.Filter(f.Info());
    };
    const auto medium = [](CAdaptiveNoise& noise) {
        NoiseFrame f(48, 8, kFieldOdd, 8, true);
        noise.Filter(f.Info());
        return f.pictures[0];
    };
    SharedNoiseEstimate resizedEstimate, freshEstimate, keptEstimate;
    CAdaptiveNoise resized(resizedEstimate), warmUp(freshEstimate), fresh(freshEstimate), kept(keptEstimate),
        bystander(keptEstimate);
    big(resized);
    other(resized);
    big(warmUp);
    other(warmUp);
    big(kept);
    other(bystander);
    const Bytes afterResize = medium(resized);
    EXPECT_EQ(afterResize, medium(fresh));
    EXPECT_NE(medium(kept), afterResize);
}

// Bytes 2 and 6 of every group of a picture, one text per line ("103/91 ...").
std::vector<std::string> GroupBytes(const FieldSet& f) {
    std::vector<std::string> lines;
    for (int line = 0; line < f.fieldHeight; ++line) {
        std::string text;
        for (int group = 0; group < f.lineLength / 8; ++group) {
            const auto* g = f.pictures[0].data() + line * f.lineLength + 8 * group;
            text += (group ? " " : "") + std::to_string(g[2]) + "/" + std::to_string(g[6]);
        }
        lines.push_back(text);
    }
    return lines;
}

TEST(AdaptiveNoise, MotionChainOverThreeFrames) {
    // Reference flat 100; every group of the current picture +3 at byte 2 and -9 at byte 6; one group of
    // line 3 at 112 moves right by a group per frame. The third frame has a near-white line 1 (250 in
    // both pictures): its five groups make the histogram's bucket 1023 the estimator's peak. The
    // expected values come from a separate model of the filter's rules: shares of passed groups that
    // count in the next frame (line 4 under the group's track), the band's seeded last line and the
    // strengths it remembers, the moving group at partial and then at full strength.
    const std::vector<std::string> expected[3] = {
        {"103/91 103/91 103/91 103/91 103/91 103/91", "101/99 101/99 101/99 101/99 101/99 103/91",
         "101/99 101/99 101/99 101/99 101/99 103/91", "101/99 108/108 101/99 101/99 101/99 103/91",
         "101/99 101/99 101/99 101/99 101/99 103/91", "102/92 103/91 102/92 102/92 102/92 103/91",
         "103/91 103/91 103/91 103/91 103/91 103/91", "103/91 103/91 103/91 103/91 103/91 103/91"},
        {"103/91 103/91 103/91 103/91 103/91 103/91", "101/99 101/99 101/99 101/99 101/99 103/91",
         "101/99 101/99 101/99 101/99 101/99 103/91", "101/99 101/99 110/110 101/99 101/99 103/91",
         "101/99 101/98 101/95 101/98 101/99 103/91", "102/92 103/91 103/91 103/91 103/91 103/91",
         "103/91 103/91 103/91 103/91 103/91 103/91", "103/91 103/91 103/91 103/91 103/91 103/91"},
        {"103/91 103/91 103/91 103/91 103/91 103/91", "251/249 251/249 251/249 251/249 251/249 253/241",
         "101/99 101/99 101/99 101/99 101/99 103/91", "101/99 101/99 101/99 112/112 101/99 103/91",
         "101/98 101/96 101/96 102/92 101/97 103/91", "102/92 103/91 103/91 103/91 103/91 103/91",
         "103/91 103/91 103/91 103/91 103/91 103/91", "103/91 103/91 103/91 103/91 103/91 103/91"},
    };
    constexpr int kLine = 48;
    SharedNoiseEstimate estimate;
    CAdaptiveNoise noise(estimate);
    FieldSet f(kLine, 8, kFieldOdd);
    for (int frame = 1; frame <= 3; ++frame) {
        Bytes& reference = f.pictures[2];
        Bytes& current = f.pictures[0];
        std::fill(reference.begin(), reference.end(), 100);
        if (frame == 3)
            std::fill_n(reference.begin() + kLine, kLine, 250);
        std::copy(reference.begin(), reference.end(), current.begin());
        for (std::size_t g = 0; g < current.size(); g += 8) {
            current[g + 2] += 3;
            current[g + 6] -= 9;
        }
        std::fill_n(current.begin() + 3 * kLine + 8 * frame, 8, 112);
        noise.Filter(f.Info());
        EXPECT_EQ(GroupBytes(f), expected[frame - 1]) << "frame " << frame;
        const std::uint8_t* moving = current.data() + 3 * kLine + 8 * frame;
        EXPECT_TRUE(std::all_of(moving, moving + 8, [&](std::uint8_t b) { return b == moving[2]; }));
        if (frame < 3) { // no bucket holds five groups after the median pass: the estimate stays
            const NoiseEstimate e = estimate.Read();
            EXPECT_EQ(e.low, 75.0);
            EXPECT_EQ(e.high, 100.0);
            EXPECT_EQ(e.weight, 0.001);
        }
    }
    // Peak 1023 past the limit 84 * 386 / 100: u = 0.2 * 0.008; low index 0.
    const NoiseEstimate e = estimate.Read();
    EXPECT_NEAR(e.peakMean, 284.6, 1e-9);
    EXPECT_NEAR(e.peakMeanSquare, 217305.8, 1e-6);
    EXPECT_NEAR(e.low, 0.075 / 0.0026, 1e-9);
    EXPECT_NEAR(e.high, 668.0, 1e-9);
    EXPECT_NEAR(e.weight, 0.001 * 0.001 / 0.0026 + 0.2 * 0.0016 / 0.0026, 1e-12);
}

TEST(AdaptiveNoise, SimdEqualsScalarOverASequence) {
    std::mt19937 rng(21);
    SharedNoiseEstimate simdEstimate, scalarEstimate;
    CAdaptiveNoise simd(simdEstimate), scalar(scalarEstimate);
    for (int frame = 0; frame < 6; ++frame) {
        FieldSet a(200, 12, kFieldEven);
        a.Randomise(rng);
        // A noisy copy of the reference, with a moving block.
        std::uniform_int_distribution<int> noise(-6, 6);
        for (std::size_t i = 0; i < a.pictures[0].size(); ++i) {
            a.pictures[0][i] = static_cast<std::uint8_t>(std::clamp(a.pictures[2][i] + noise(rng), 0, 255));
        }
        std::fill_n(a.pictures[0].begin() + 8 * 200 + 40 * frame, 40, 250);
        FieldSet b(200, 12, kFieldEven);
        for (int h = 0; h < 4; ++h) {
            std::copy(a.pictures[h].begin(), a.pictures[h].end(), b.pictures[h].begin());
        }
        simd.Filter(a.Info());
        scalar.FilterScalar(b.Info());
        ASSERT_EQ(a.pictures[0], b.pictures[0]) << "frame " << frame;
    }
    const NoiseEstimate x = simdEstimate.Read(), y = scalarEstimate.Read();
    EXPECT_EQ(x.high, y.high);
    EXPECT_EQ(x.weight, y.weight);
}

TEST(AdaptiveNoise, AlignedBlocks) {
    for (std::size_t n : {1u, 15u, 4096u}) {
        void* p = AlignedAlloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        AlignedFree(p);
    }
    AlignedFree(nullptr);
}

} // namespace
} // namespace mavisto
