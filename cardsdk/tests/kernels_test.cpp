/*
 * Tests the frame kernels under each CPU flag word: which variant a word selects, the temporal
 * noise filter against golden 8-byte groups and against itself across line lengths and sum bounds,
 * the weave deinterlacer's interleaving and averaging, and the YUY2 and RGB conversions.
 * ForcedWord sets the process-wide flag word for one scope and restores it, so each loop over
 * kWords runs the same kernels once per variant. FilterGroup filters a single group and is the
 * yardstick that whole frames, filtered in place or into other buffers, must match byte for byte.
 */
#include "cpu/cpu_features.h"
#include "kernels/frame_job.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace cadrivo {
namespace {

// A flag word to force, the name shown when an assertion fails, and the variant VariantFor must
// pick for it.
struct NamedWord {
    const char* name;
    std::uint32_t flags;
    KernelVariant variant;
};
// A word for each variant; the extended-MMX bit alone also selects ISSE.
constexpr NamedWord kWords[] = {
    {"SSE", cpu::kCpuMmx | cpu::kCpuSse | cpu::kCpuSse2, KernelVariant::Isse},
    {"extended MMX", cpu::kCpuMmx | cpu::kCpuMmxExt | cpu::kCpu3DNow, KernelVariant::Isse},
    {"3DNow", cpu::kCpuMmx | cpu::kCpu3DNow, KernelVariant::ThreeDNow},
    {"MMX", cpu::kCpuMmx, KernelVariant::Mmx},
};

class ForcedWord {
public:
    // Saves the current word before replacing it; the destructor puts it back, so even a failing
    // assertion that leaves the scope restores it for later tests.
    explicit ForcedWord(std::uint32_t flags) : saved_(CpuFlagWord()) { SetCpuFlagWord(flags); }
    ~ForcedWord() { SetCpuFlagWord(saved_); }

private:
    std::uint32_t saved_;
};

TEST(Kernels, FlagWordChoosesTheVariant) {
    for (const auto& w : kWords) {
        EXPECT_EQ(VariantFor(w.flags), w.variant) << w.name;
    }
    // A word with no bits set falls back to the MMX variant.
    EXPECT_EQ(VariantFor(0), KernelVariant::Mmx);
}

// One 8-byte group of current and reference bytes through the filter.
std::array<std::uint8_t, 8> FilterGroup(std::array<std::uint8_t, 8> current,
                                        const std::array<std::uint8_t, 8>& ref) {
    // A single 8-byte line filtered in place over the copy held in current, so the returned array
    // is the filtered group.
    FrameJob job;
    job.tag = 2;
    job.first = current.data();
    job.second = ref.data();
    job.lineLength = 8;
    job.lineCount = 1;
    job.sourceStride = 8;
    EXPECT_EQ(FilterFrame(job), 1000);
    return current;
}

TEST(Kernels, TemporalFilterGoldenGroups) {
    using Group = std::array<std::uint8_t, 8>;
    // Differences are measured against this flat 100, and the case names give each group's sum of
    // absolute differences: 10 + 9 × 6 + 0 = 64 in the fourth case brings each byte one step back
    // toward 100, 10 × 7 + 7 = 77 in the sixth keeps the new bytes unchanged, and 8 × 4 = 32 in
    // the last lands halfway, on 104 and 96.
    const Group ref{100, 100, 100, 100, 100, 100, 100, 100};
    struct Case {
        const char* name;
        Group current;
        Group expected;
    } cases[] = {
        {"still", ref, ref},
        {"one byte up by one",
         {101, 100, 100, 100, 100, 100, 100, 100},
         {101, 100, 100, 100, 100, 100, 100, 100}},
        {"one byte up by five moves one level",
         {105, 100, 100, 100, 100, 100, 100, 100},
         {101, 100, 100, 100, 100, 100, 100, 100}},
        {"SAD 64: ten moves nine",
         {110, 91, 109, 91, 109, 91, 109, 100},
         {109, 92, 108, 92, 108, 92, 108, 100}},
        {"SAD 76 moves one short",
         {110, 90, 110, 90, 110, 90, 110, 94},
         {109, 91, 109, 91, 109, 91, 109, 95}},
        {"SAD 77 takes the new bytes",
         {110, 90, 110, 90, 110, 90, 110, 93},
         {110, 90, 110, 90, 110, 90, 110, 93}},
        {"SAD past 255 takes the new bytes",
         {255, 0, 255, 0, 255, 0, 255, 0},
         {255, 0, 255, 0, 255, 0, 255, 0}},
        {"SAD 32: half steps",
         {108, 92, 108, 92, 100, 100, 100, 100},
         {104, 96, 104, 96, 100, 100, 100, 100}},
    };
    // Every variant must give the same golden bytes, both for the group alone and for two copies
    // of it in one 16-byte line.
    for (const auto& w : kWords) {
        ForcedWord forced(w.flags);
        for (const auto& c : cases) {
            EXPECT_EQ(FilterGroup(c.current, ref), c.expected) << w.name << ": " << c.name;
            // The same group twice: filtered two groups at a time.
            std::vector<std::uint8_t> pair(c.current.begin(), c.current.end()),
                previous(ref.begin(), ref.end());
            pair.insert(pair.end(), c.current.begin(), c.current.end());
            previous.insert(previous.end(), ref.begin(), ref.end());
            // Source and destination are the same buffer, so pair is filtered in place; previous
            // receives the output as well but is checked only in the tests below.
            FilterFrameInto(pair.data(), previous.data(), pair.data(), 16, 1, 16);
            std::vector<std::uint8_t> expected(c.expected.begin(), c.expected.end());
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(pair, expected) << w.name << ": " << c.name << " (pair)";
        }
    }
}

// Whole lines, filtered several groups at a time, give what each group gives alone.
TEST(Kernels, TemporalFilterLinesMatchTheirGroups) {
    // A fixed seed gives the same pseudo-random bytes on each run, so a failing group number can
    // be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    constexpr int kLength = 56; // four pairs of groups and one more: every width of vector
    std::vector<std::uint8_t> current(kLength * 8), ref(kLength * 8);
    for (std::size_t i = 0; i < current.size(); ++i) {
        ref[i] = next();
        // Near, middling and far differences, so that every strength occurs.
        constexpr int kSpreads[] = {3, 12, 17, 200};
        // The spread changes with each 8-byte group and repeats every four groups, so all bytes of
        // one group lie within the same distance of the reference.
        const int spread = kSpreads[i / 8 % 4];
        current[i] =
            static_cast<std::uint8_t>(std::clamp(ref[i] + next() % (2 * spread + 1) - spread, 0, 255));
    }
    for (const auto& w : kWords) {
        ForcedWord forced(w.flags);
        std::vector<std::uint8_t> lines = current;
        FrameJob job;
        job.first = lines.data();
        job.second = ref.data();
        job.lineLength = kLength;
        job.lineCount = 8;
        job.sourceStride = kLength;
        FilterFrame(job);
        // FilterGroup runs under the same forced word, so each whole-line path is compared with
        // the same variant's single-group path.
        for (std::size_t g = 0; g < lines.size(); g += 8) {
            std::array<std::uint8_t, 8> group, reference, filtered;
            std::copy_n(current.begin() + std::ptrdiff_t(g), 8, group.begin());
            std::copy_n(ref.begin() + std::ptrdiff_t(g), 8, reference.begin());
            std::copy_n(lines.begin() + std::ptrdiff_t(g), 8, filtered.begin());
            ASSERT_EQ(filtered, FilterGroup(group, reference)) << w.name << ", group " << g / 8;
        }
        // Into another frame and into the reference, from another frame or in place.
        for (bool inPlace : {false, true}) {
            std::vector<std::uint8_t> previous = ref, out = current;
            // FilterFrameInto writes the result both to out and back into previous; with inPlace
            // the source is out itself, which starts as a copy of current.
            FilterFrameInto(inPlace ? out.data() : current.data(), previous.data(), out.data(), kLength, 8,
                            kLength);
            EXPECT_EQ(out, lines) << w.name << (inPlace ? " in place" : "");
            EXPECT_EQ(previous, lines) << w.name << (inPlace ? " in place" : "");
        }
    }
}

// Groups whose sums of differences lie on and around the bounds of the strengths (63/64 and 76/77),
// spread over the bytes either way, in whole lines: the vectors give what each group gives alone.
TEST(Kernels, TemporalFilterVectorsMatchGroupsAtEveryBound) {
    std::uint32_t seed = 777;
    auto next = [&](std::uint32_t below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % below;
    };
    constexpr int kGroups = 4096;
    std::vector<std::uint8_t> current(kGroups * 8), ref(kGroups * 8);
    for (int g = 0; g < kGroups; ++g) {
        constexpr std::uint32_t kSums[] = {0, 1, 7, 8, 62, 63, 64, 65, 75, 76, 77, 78, 200, 600};
        // left is the sum of differences still to spread over the group's bytes.
        std::uint32_t left = kSums[g % std::size(kSums)];
        for (int i = 0; i < 8; ++i) {
            // Bytes 0 to 6 take a random share of what is left, zero about one time in three, and
            // byte 7 takes the rest, so sums land exactly on the chosen value unless that rest
            // exceeds 255.
            const std::uint32_t d = i == 7 ? left : next(std::min(left, 255u) + 1) * (next(3) != 0);
            left -= std::min(d, left);
            const auto distance = static_cast<int>(std::min(d, 255u));
            // r leaves room for distance above it: at distance 255, r must be 0 and up is forced,
            // giving current 255 over reference 0.
            const int r = distance == 255 ? 0 : static_cast<int>(next(256 - distance));
            const bool up = next(2) == 0 || distance == 255;
            ref[g * 8 + i] = static_cast<std::uint8_t>(up ? r : r + distance);
            current[g * 8 + i] = static_cast<std::uint8_t>(up ? r + distance : r);
        }
    }
    for (const auto& w : kWords) {
        ForcedWord forced(w.flags);
        std::vector<std::uint8_t> out(current.size()), previous = ref;
        // 1024-byte lines, 32 of them for the 32768 bytes, with a separate output buffer.
        FilterFrameInto(current.data(), previous.data(), out.data(), 1024, current.size() / 1024, 1024);
        for (int g = 0; g < kGroups; ++g) {
            std::array<std::uint8_t, 8> group, reference, filtered;
            std::copy_n(current.begin() + g * 8, 8, group.begin());
            std::copy_n(ref.begin() + g * 8, 8, reference.begin());
            std::copy_n(out.begin() + g * 8, 8, filtered.begin());
            ASSERT_EQ(filtered, FilterGroup(group, reference)) << w.name << ", group " << g;
        }
    }
}

TEST(Kernels, TemporalFilterLeavesTheLineTailAndNullJobs) {
    // Two 12-byte lines, each one full 8-byte group and a 4-byte tail; each group's sum is 8 × 100
    // = 800.
    std::vector<std::uint8_t> current(2 * 12, 200);
    const std::vector<std::uint8_t> ref(2 * 12, 100);
    FrameJob job;
    job.first = current.data();
    job.second = ref.data();
    job.lineLength = 12;
    job.lineCount = 2;
    job.sourceStride = 12;
    FilterFrame(job);
    for (int line = 0; line < 2; ++line) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(current[line * 12 + i], 200) << line << "," << i; // SAD ≥ 77, tail untouched
        }
    }
    // Into another frame and the previous one, the tail is the source's.
    std::vector<std::uint8_t> out(current.size(), 0), previous = ref;
    FilterFrameInto(current.data(), previous.data(), out.data(), 12, 2, 12);
    EXPECT_EQ(out, current);
    EXPECT_EQ(previous, current);
    job.second = nullptr;
    EXPECT_EQ(FilterFrame(job), 1000);
}

// Lines of 8 bytes (four pixels) with one luma and one chroma value.
std::vector<std::uint8_t> Field(int lines, std::uint8_t luma, std::uint8_t chroma, std::uint8_t step = 0) {
    std::vector<std::uint8_t> field;
    for (int j = 0; j < lines; ++j) {
        for (int i = 0; i < 4; ++i) {
            field.push_back(static_cast<std::uint8_t>(luma + j * step));
            field.push_back(chroma);
        }
    }
    return field;
}

std::vector<std::uint8_t> Weave(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int lines,
                                std::uint32_t flags, int outLines) {
    // Filled with 0xEE so that rows the weave does not write can be told apart.
    std::vector<std::uint8_t> out(8 * outLines, 0xEE);
    FrameJob job;
    job.tag = 2020;
    job.first = a.data();
    job.second = b.data();
    job.flags = flags;
    job.lineLength = 8;
    job.lineCount = static_cast<std::uint32_t>(lines);
    job.sourceStride = 8;
    job.destination = out.data();
    job.destinationStride = 8;
    EXPECT_EQ(Deinterlace(job), 1);
    return out;
}

TEST(Kernels, WeaveOfQuietFieldsInterleavesThem) {
    auto a = Field(3, 100, 11, 10);
    const auto b = Field(3, 102, 20, 10);
    for (const auto& w : kWords) {
        ForcedWord forced(w.flags);
        struct Case {
            std::uint32_t flags;
            std::vector<int> lines; // field line: A j as j, B j as 10 + j
        } cases[] = {
            {kStartsWithSecond, {10, 0, 11, 1, 12, 2}},
            {0, {0, 10, 1, 11, 2}},
            {kEndsWithSecond, {0, 10, 1, 11, 2, 12}},
        };
        // Flags 0 gives five rows, A0 B0 A1 B1 A2; kStartsWithSecond puts B0 first and
        // kEndsWithSecond adds B2 last, six rows each.
        for (const auto& c : cases) {
            // One row more than expected, so a write past the last row shows as a lost 0xEE.
            const auto out = Weave(a, b, 3, c.flags, static_cast<int>(c.lines.size()) + 1);
            for (std::size_t row = 0; row < c.lines.size(); ++row) {
                const int id = c.lines[row];
                const auto& field = id >= 10 ? b : a;
                const int j = id % 10;
                EXPECT_TRUE(
                    std::equal(out.begin() + 8 * row, out.begin() + 8 * row + 8, field.begin() + 8 * j))
                    << w.name << " flags " << c.flags << " row " << row;
            }
            EXPECT_EQ(out[8 * c.lines.size()], 0xEE) << w.name << " flags " << c.flags; // nothing more
        }
    }
}

TEST(Kernels, WeaveAveragesCombedPixelsByVariant) {
    // a' = c' = 100, b' = 70: t = 900 > 73.
    auto a = Field(2, 200, 11);
    a[8 + 1] = 20; // line 1 chroma of pixel 0
    const auto b = Field(2, 140, 60);
    for (const auto& w : kWords) {
        ForcedWord forced(w.flags);
        const auto out = Weave(a, b, 2, 0, 3);
        EXPECT_EQ(out[8], 200) << w.name;
        // A's chroma 11 and 20 fit MMX halving each value before adding, 5 + 10 = 15, while the
        // other variants take the rounded-up average, (11 + 20 + 1) / 2 = 16.
        EXPECT_EQ(out[9], w.variant == KernelVariant::Mmx ? 15 : 16) << w.name;
        EXPECT_EQ(out[11], w.variant == KernelVariant::Mmx ? 5 + 5 : 11) << w.name; // 11 and 11
    }
    // A strong vertical edge (a' = 0, c' = 127) keeps the candidate.
    auto edge = Field(2, 0, 128, 254);
    const auto candidate = Field(2, 120, 90);
    const auto out = Weave(edge, candidate, 2, 0, 3);
    EXPECT_EQ(out[8], 120);
    EXPECT_EQ(out[9], 90);
}

TEST(Kernels, ColourConversionsGolden) {
    struct Case {
        std::array<std::uint8_t, 4> yuy2;
        std::array<std::uint8_t, 6> rgb;
    } cases[] = {
        {{16, 128, 16, 128}, {0, 0, 0, 0, 0, 0}},
        {{235, 128, 235, 128}, {254, 254, 254, 254, 254, 254}},
        {{81, 90, 81, 240}, {254, 0, 0, 254, 0, 0}},
        {{0, 255, 255, 0}, {0, 35, 237, 73, 255, 255}}, // clamped at both ends, truncated
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 6> rgb{};
        std::array<std::uint8_t, 6> bgr{};
        Yuy2ToRgb24(c.yuy2.data(), rgb.data(), 2, 1);
        Yuy2ToBgr24(c.yuy2.data(), bgr.data(), 2, 1);
        EXPECT_EQ(rgb, c.rgb) << int(c.yuy2[0]);
        // The BGR output is the RGB output with each pixel's first and third bytes swapped.
        EXPECT_EQ(bgr,
                  (std::array<std::uint8_t, 6>{c.rgb[2], c.rgb[1], c.rgb[0], c.rgb[5], c.rgb[4], c.rgb[3]}));
    }
    // Red then blue: U from the red pixel, V from the blue one.
    const std::uint8_t rgb[6] = {255, 0, 0, 0, 0, 255};
    std::array<std::uint8_t, 4> yuy2{};
    Rgb24ToYuy2(rgb, yuy2.data(), 2, 1);
    // The red pixel's luma 81 matches the 81 that decodes to red in the cases above.
    EXPECT_EQ(yuy2, (std::array<std::uint8_t, 4>{81, 90, 40, 109}));
}

} // namespace
} // namespace cadrivo
