/*
 * Tests five deinterlacing methods on small FieldSet pictures: which picture line each output line
 * copies, the thresholds that pick a computed pixel, and agreement of SIMD and scalar row forms.
 * It also checks that every output byte is written, and that none is when input is missing. Then
 * the plug-in host: which method records it binds, how Start, Run and Stop pair up, and its
 * line-doubling fallback without a record. Last come the built-in MoComp record and how mode
 * numbers choose a method.
 */
#include "kernels/deinterlace_methods.h"
#include "kernels/method_plugin.h"
#include "kernels/mocomp.h"
#include "kernels/weave_rows.h"
#include "test_frames.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mavisto {
namespace {

using testing::Bytes;
using testing::FieldSet;
using Method = bool (*)(const DeinterlaceInfo*);

constexpr int kLine = 22; // 16 bytes through SSE2 and a 6-byte tail

// Tags every picture line with its own value: 16 x history + line + 1.
void Tag(FieldSet& f) {
    for (int h = 0; h < 4; ++h) {
        for (int j = 0; j < f.fieldHeight; ++j) {
            std::fill_n(f.Line(h, j), f.lineLength, static_cast<std::uint8_t>(16 * h + j + 1));
        }
    }
}

struct Source {
    int history, line; // history -1: a computed line
};
// Marks an output line the method computes; only that it was written is checked here, not its
// value.
constexpr Source kComputed{-1, 0};

TEST(DeinterlaceMethods, OutputLineLayout) {
    struct Case {
        const char* name;
        Method method;
        std::int32_t flags;
        std::vector<Source> lines;
    };
    // Six output lines from a three-line field. Weave and line doubling only copy. Comb and motion
    // tests keep the newest field and compute the other parity, while similarity keeps history 1
    // and computes the newest field's lines; in each, the one edge line the kept field leaves open
    // is copied from the other field.
    const Case cases[] = {
        {"double odd", DeinterlaceLineDouble, kFieldOdd, {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}}},
        {"double even", DeinterlaceLineDouble, kFieldEven, {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}}},
        {"weave odd", DeinterlaceWeave, kFieldOdd, {{1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}}},
        {"weave even", DeinterlaceWeave, kFieldEven, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
        {"comb odd", DeinterlaceCombTest, kFieldOdd, {{1, 0}, {0, 0}, kComputed, {0, 1}, kComputed, {0, 2}}},
        {"comb even",
         DeinterlaceCombTest,
         kFieldEven,
         {{0, 0}, kComputed, {0, 1}, kComputed, {0, 2}, {1, 2}}},
        {"motion odd",
         DeinterlaceMotionTest,
         kFieldOdd,
         {{1, 0}, {0, 0}, kComputed, {0, 1}, kComputed, {0, 2}}},
        {"motion even",
         DeinterlaceMotionTest,
         kFieldEven,
         {{0, 0}, kComputed, {0, 1}, kComputed, {0, 2}, {1, 2}}},
        {"similarity odd",
         DeinterlaceSimilarity,
         kFieldOdd,
         {{1, 0}, kComputed, {1, 1}, kComputed, {1, 2}, {0, 2}}},
        {"similarity even",
         DeinterlaceSimilarity,
         kFieldEven,
         {{0, 0}, {1, 0}, kComputed, {1, 1}, kComputed, {1, 2}}},
    };
    for (const Case& c : cases) {
        FieldSet f(kLine, 3, c.flags);
        Tag(f);
        ASSERT_TRUE(c.method(f.Info())) << c.name;
        for (int k = 0; k < 6; ++k) {
            if (c.lines[k].history >= 0) {
                EXPECT_EQ(f.OutLine(k), f.PictureLine(c.lines[k].history, c.lines[k].line))
                    << c.name << " line " << k;
            } else {
                // Computed lines only have to replace the 0xEE fill the FieldSet output starts
                // with; their values are tested through OneGap below.
                EXPECT_NE(f.Out(k)[0], 0xEE) << c.name << " line " << k;
            }
        }
    }
}

// Computes one gap line from constant picture lines given as (luma, chroma) per history and line.
struct Pixel {
    int luma, chroma;
};

// Builds a two-line field with the given CPU flags, fills only the listed picture lines, runs the
// method and returns bytes 0 and 1 of output line outLine.
Pixel OneGap(Method method, std::int32_t flags, std::uint32_t cpuFlags,
             std::initializer_list<std::pair<Source, Pixel>> lines, int outLine) {
    FieldSet f(kLine, 2, flags, cpuFlags);
    for (const auto& [source, pixel] : lines) {
        f.FillLine(source.history, source.line, pixel.luma, pixel.chroma);
    }
    EXPECT_TRUE(method(f.Info()));
    const Bytes out = f.OutLine(outLine);
    for (int i = 2; i < kLine; ++i) {
        EXPECT_EQ(out[i], out[i % 2]) << "byte " << i; // SIMD part and tail agree
    }
    return {out[0], out[1]};
}

TEST(DeinterlaceMethods, CombTestThresholds) {
    // Newest field even: output line 1 from a = N0, b = N1, w = P0.
    struct Case {
        int a, b, w;
        bool combed;
    };
    // Luma alone decides combed or not; chroma only follows that choice, so its fixed inputs give
    // one expected value per outcome.
    const Case cases[] = {
        {100, 100, 0, true},    {101, 101, 0, true},  // halved sum 100, not the rounded average 101
        {100, 100, 100, false}, {200, 0, 100, false}, // (A-W)(B-W) <= 0
        {4, 74, 0, true},                             // (2 - 0)(37 - 0) = 74 > 73
        {2, 146, 0, false},                           // 1 x 73 = 73
        {254, 126, 0, true},                          // 127 x 63 - 625 x (64^2 >> 12) = 7376
        {254, 126, 125, false},                       // 65 x 1 - 625 = -560
    };
    for (const Case& c : cases) {
        const Pixel p = OneGap(DeinterlaceCombTest, kFieldEven, 0,
                               {{{0, 0}, {c.a, 201}}, {{0, 1}, {c.b, 101}}, {{1, 0}, {c.w, 50}}}, 1);
        // A combed pixel is the sum of halves, so 101 and 101 give 100; otherwise the older
        // field's w is kept. Chroma makes the same choice: 201 / 2 + 101 / 2 = 150 against w's 50.
        EXPECT_EQ(p.luma, c.combed ? c.a / 2 + c.b / 2 : c.w) << c.a << "," << c.b << "," << c.w;
        EXPECT_EQ(p.chroma, c.combed ? 150 : 50) << c.a << "," << c.b << "," << c.w;
    }
}

TEST(DeinterlaceMethods, SimilarityThresholds) {
    // Newest field odd: output line 1 rebuilds c = N0 between a = P0 and b = P1, with q = history 2 line 0.
    struct Case {
        // keepsC says whether the newest field's pixel c survives between the older field's a and
        // b; q is the pixel two fields back.
        int a, b, c, q;
        bool keepsC;
    };
    const Case cases[] = {
        {100, 100, 100, 100, true},  {150, 150, 100, 132, true}, // 0 + 0 + (300 - 16^2) = 44 > 25
        {150, 150, 100, 134, false},                             // 300 - 17^2 = 11
        {147, 200, 100, 200, true},                              // (47 >> 1)^2 = 529: 71
        {53, 200, 100, 200, false}, // (-47 >> 1)^2 = 576: 24, the halving is arithmetic
        {0, 0, 255, 0, false},
    };
    for (const Case& c : cases) {
        const Pixel p =
            OneGap(DeinterlaceSimilarity, kFieldOdd, 0,
                   {{{1, 0}, {c.a, 20}}, {{1, 1}, {c.b, 41}}, {{0, 0}, {c.c, 99}}, {{2, 0}, {c.q, 7}}}, 1);
        // A rejected c is replaced by the halved sum of a and b; chroma then gives 20 / 2 + 41 / 2
        // = 30, else c's 99.
        EXPECT_EQ(p.luma, c.keepsC ? c.c : c.a / 2 + c.b / 2)
            << c.a << "," << c.b << "," << c.c << "," << c.q;
        EXPECT_EQ(p.chroma, c.keepsC ? 99 : 30);
    }
}

TEST(DeinterlaceMethods, MotionTestThresholdsAndVariants) {
    // Newest field even: output line 1 from a = N0, b = N1, w = P0, w2 = history 3 line 0,
    // a2 = history 2 line 0, b2 = history 2 line 1.
    struct Case {
        int a, b, w, w2, a2, b2;
        bool averaged;
    };
    const Case cases[] = {
        {101, 102, 50, 68, 101, 102, true},  // combed, w moved by 18
        {101, 102, 50, 67, 101, 102, true},  // (-17 >> 1)^2 = 81
        {101, 102, 50, 33, 101, 102, false}, // (17 >> 1)^2 = 64: still
        {101, 102, 76, 0, 101, 102, false},  // (25 >> 1)^2 = 144: not combed
        {101, 102, 50, 50, 83, 102, true},   // a moved by 18
        {101, 102, 50, 50, 101, 120, true},  // b moved by -18
    };
    for (const Case& c : cases) {
        // Each case runs without CPU flags and with SSE, because the two paths round the average
        // differently.
        for (const std::uint32_t flags : {0u, static_cast<std::uint32_t>(cpu::kCpuSse)}) {
            const Pixel p = OneGap(DeinterlaceMotionTest, kFieldEven, flags,
                                   {{{0, 0}, {c.a, 11}},
                                    {{0, 1}, {c.b, 20}},
                                    {{1, 0}, {c.w, 60}},
                                    {{3, 0}, {c.w2, 0}},
                                    {{2, 0}, {c.a2, 0}},
                                    {{2, 1}, {c.b2, 0}}},
                                   1);
            const int average = flags ? (c.a + c.b + 1) / 2 : c.a / 2 + c.b / 2; // 102 with SSE, 101 without
            EXPECT_EQ(p.luma, c.averaged ? average : c.w)
                << c.a << "," << c.w << "," << c.w2 << " cpu " << flags;
            // Chroma shows the same rounding: (11 + 20 + 1) / 2 = 16 with SSE, 11 / 2 + 20 / 2 =
            // 15 without; a still pixel keeps w's 60.
            EXPECT_EQ(p.chroma, c.averaged ? (flags ? 16 : 15) : 60);
        }
    }
}

TEST(DeinterlaceMethods, SimdRowsEqualScalarRows) {
    std::mt19937 rng(11);
    // Lengths cover an empty row, rows shorter than 16 bytes, exactly one 16-byte block, a block
    // plus a tail, and long rows.
    for (int n : {0, 2, 14, 16, 22, 48, 1440}) {
        Bytes in[6];
        for (auto& b : in) {
            b = testing::RandomBytes(n, rng);
        }
        // Scalar forms over the whole row against the mixed forms.
        Bytes expected(n), actual(n);
        // The scalar form run over bytes 0 to n is the reference that the mixed SIMD-plus-tail
        // form must match.
        CombTestRowScalar(expected.data(), in[0].data(), in[1].data(), in[2].data(), 0, n);
        CombTestRow(actual.data(), in[0].data(), in[1].data(), in[2].data(), n);
        EXPECT_EQ(actual, expected) << "comb " << n;
        SimilarityRowScalar(expected.data(), in[0].data(), in[1].data(), in[2].data(), in[3].data(), 0, n);
        SimilarityRow(actual.data(), in[0].data(), in[1].data(), in[2].data(), in[3].data(), n);
        EXPECT_EQ(actual, expected) << "similarity " << n;
        const MotionRows rows{in[0].data(), in[1].data(), in[2].data(),
                              in[3].data(), in[4].data(), in[5].data()};
        // Motion rows are compared both with and without rounded averaging.
        for (bool rounded : {false, true}) {
            MotionTestRowScalar(expected.data(), rows, rounded, 0, n);
            MotionTestRow(actual.data(), rows, rounded, n);
            EXPECT_EQ(actual, expected) << "motion " << n << " rounded " << rounded;
        }
    }
}

TEST(DeinterlaceMethods, EveryByteOfEveryLineIsWritten) {
    std::mt19937 rng(3);
    for (Method method : {DeinterlaceLineDouble, DeinterlaceWeave, DeinterlaceCombTest, DeinterlaceSimilarity,
                          DeinterlaceMotionTest}) {
        // Line lengths 6, 22 and 30 give a row below one 16-byte block and rows with 6- and
        // 14-byte tails.
        for (int line : {6, 22, 30}) {
            for (std::int32_t flags : {kFieldOdd, kFieldEven}) {
                FieldSet f(line, 4, flags);
                f.Randomise(rng);
                std::fill(f.output.begin(), f.output.end(), 0x00);
                method(f.Info());
                // The same input written over a 0x00 fill and then a 0xFF fill must give equal
                // output; a byte the method skipped would keep the differing fill.
                const Bytes first = f.output;
                std::fill(f.output.begin(), f.output.end(), 0xFF);
                method(f.Info());
                EXPECT_EQ(f.output, first) << "line length " << line;
            }
        }
    }
}

TEST(DeinterlaceMethods, MissingInputsWriteNothing) {
    for (Method method : {DeinterlaceLineDouble, DeinterlaceWeave, DeinterlaceCombTest, DeinterlaceSimilarity,
                          DeinterlaceMotionTest}) {
        FieldSet noData(kLine, 2, kFieldOdd);
        // A null newest field makes every method return false before touching the output.
        noData.block.PushField(nullptr, kFieldOdd);
        EXPECT_FALSE(method(noData.Info()));
        EXPECT_EQ(noData.output, Bytes(noData.output.size(), 0xEE));

        FieldSet flat(kLine, 2, kFieldOdd);
        flat.block.Info().fieldHeight = 0; // a frame of one line
        EXPECT_FALSE(method(flat.Info()));
        // Too few lines also returns false, with the 0xEE fill left whole.
        EXPECT_EQ(flat.output, Bytes(flat.output.size(), 0xEE));
    }
}

TEST(DeinterlaceMethods, FieldHeightOneMakesOnlyEdgeCopies) {
    FieldSet f(kLine, 1, kFieldEven);
    Tag(f);
    ASSERT_TRUE(DeinterlaceCombTest(f.Info()));
    EXPECT_EQ(f.OutLine(0), f.PictureLine(0, 0));
    EXPECT_EQ(f.OutLine(1), f.PictureLine(1, 0));
}

// Method plug-in host.

int g_starts = 0, g_exits = 0;
// The record FakeInfo hands to the host; each test resets it from ValidFake before creating a
// host.
DeinterlaceMethodRecord g_fake;

// Algorithm entry that throws, to show that Run drops the exception and reports false.
std::int32_t Throwing(const DeinterlaceInfo*) {
    throw std::runtime_error("plug-in fault");
}
// The start and exit counters show that each runs once per Start and Stop, however often those are
// called.
void CountStart(std::int32_t, std::int32_t, std::int32_t) {
    ++g_starts;
}
void CountExit() {
    ++g_exits;
}
// Ignores its CPU-flags argument and always returns g_fake.
const DeinterlaceMethodRecord* FakeInfo(std::uint32_t) {
    return &g_fake;
}

// A record with the expected size and version, zero flags, and all three entries as function
// words; the host binds it as it is.
DeinterlaceMethodRecord ValidFake() {
    DeinterlaceMethodRecord r{};
    r.size = kMethodRecordSize;
    r.version = kMethodRecordVersion;
    r.algorithm = FunctionWord(&Throwing);
    r.start = FunctionWord(&CountStart);
    r.exit = FunctionWord(&CountExit);
    return r;
}

TEST(MethodPluginHost, RecordChecks) {
    struct Case {
        const char* name;
        std::function<void(DeinterlaceMethodRecord&)> change;
        bool bound;
    };
    // Size and version must match, and halfHeight and flag88 must be zero; flag92 rejects 1 but
    // accepts 2.
    const Case cases[] = {
        {"valid", [](DeinterlaceMethodRecord&) {}, true},
        {"size 99", [](DeinterlaceMethodRecord& r) { r.size = 99; }, false},
        {"version 2", [](DeinterlaceMethodRecord& r) { r.version = 2; }, false},
        {"half height", [](DeinterlaceMethodRecord& r) { r.halfHeight = 1; }, false},
        {"flag 88", [](DeinterlaceMethodRecord& r) { r.flag88 = 1; }, false},
        {"flag 92", [](DeinterlaceMethodRecord& r) { r.flag92 = 1; }, false},
        {"flag 92 = 2", [](DeinterlaceMethodRecord& r) { r.flag92 = 2; }, true},
    };
    for (const Case& c : cases) {
        g_fake = ValidFake();
        c.change(g_fake);
        MethodPluginHost host;
        // HasRecord then tells whether the record from the info function passed these checks.
        host.Create("di_moComp", FakeInfo);
        EXPECT_EQ(host.HasRecord(), c.bound) << c.name;
    }
}

TEST(MethodPluginHost, StartRunStop) {
    g_fake = ValidFake();
    g_starts = g_exits = 0;
    FieldSet f(kLine, 2, kFieldOdd);
    MethodPluginHost host;
    host.Create("di_moComp", FakeInfo);
    EXPECT_FALSE(host.Run(f.Info())); // not started
    host.Start();
    // A second Start while started does not call the plug-in's start again.
    host.Start();
    EXPECT_EQ(g_starts, 1);
    EXPECT_FALSE(host.Run(f.Info())); // the plug-in's exception is dropped
    host.Stop();
    // A second Stop likewise leaves exit called only once.
    host.Stop();
    EXPECT_EQ(g_exits, 1);
    host.Destroy();
}

TEST(MethodPluginHost, WithoutARecordDoublesLines) {
    g_fake = ValidFake();
    // Version 4 fails the record check, and the name passed to Create is empty.
    g_fake.version = 4;
    FieldSet f(kLine, 2, kFieldEven);
    Tag(f);
    MethodPluginHost host;
    host.Create("", FakeInfo);
    host.Start();
    EXPECT_TRUE(host.Run(f.Info()));
    EXPECT_EQ(f.OutLine(1), f.PictureLine(0, 0));
}

TEST(MethodPluginHost, MoCompPluginRecordAndEntries) {
    // SSE2 and SSE flags share one record, while 3DNow and MMX each get a record of their own.
    const DeinterlaceMethodRecord* sse = GetMoCompPluginInfo(cpu::kCpuSse2);
    EXPECT_EQ(sse, GetMoCompPluginInfo(cpu::kCpuSse));
    EXPECT_NE(sse, GetMoCompPluginInfo(cpu::kCpu3DNow));
    EXPECT_NE(GetMoCompPluginInfo(cpu::kCpu3DNow), GetMoCompPluginInfo(cpu::kCpuMmx));
    EXPECT_EQ(sse->size, 100);
    EXPECT_EQ(sse->version, 3);
    EXPECT_STREQ(ResolveAs<const char>(sse->displayName), "Video (MoComp)");
    EXPECT_STREQ(ResolveAs<const char>(sse->shortName), "MoComp");
    EXPECT_EQ(sse->frameRate50, 50);
    EXPECT_EQ(sse->frameRate60, 60);
    EXPECT_EQ(sse->fieldsRequired, 4);
    // Both entry words are zero: the MoComp record has no start or exit entry.
    EXPECT_EQ(sse->start, 0u);
    EXPECT_EQ(sse->exit, 0u);
    // Strings and the settings array are stored as address words and read back through ResolveAs.
    const auto* settings = ResolveAs<const DeinterlaceSetting>(sse->settings);
    ASSERT_EQ(sse->settingCount, 2);
    EXPECT_STREQ(ResolveAs<const char>(settings[0].iniName), "SearchEffort");
    EXPECT_EQ(settings[0].defaultValue, 5);
    EXPECT_STREQ(ResolveAs<const char>(settings[1].displayName), "Use Strange Bob");
    EXPECT_STREQ(ResolveAs<const char>(settings[1].iniSection), "Deinterlace");
}

TEST(DeinterlaceModes, ModeTable) {
    std::mt19937 rng(5);
    FieldSet f(30, 4, kFieldOdd);
    f.Randomise(rng);
    // Each run refills the output with 0xEE first, so a call that writes nothing shows up as an
    // unchanged fill.
    const auto run = [&](const std::function<bool()>& method) {
        std::fill(f.output.begin(), f.output.end(), 0xEE);
        method();
        return f.output;
    };
    CMoComp mocomp;
    const Bytes similarity = run([&] { return DeinterlaceSimilarity(f.Info()); });
    const Bytes mocompOut = run([&] { return mocomp.Process(f.Info()); });
    struct Case {
        int mode;
        Method method;
    };
    // Modes 1020 to 1024 name the five methods; 1019, 1027 and 0 fall back to the similarity
    // method.
    const Case cases[] = {{1020, DeinterlaceSimilarity}, {1021, DeinterlaceLineDouble},
                          {1022, DeinterlaceMotionTest}, {1023, DeinterlaceWeave},
                          {1024, DeinterlaceCombTest},   {1019, DeinterlaceSimilarity},
                          {1027, DeinterlaceSimilarity}, {0, DeinterlaceSimilarity}};
    for (const Case& c : cases) {
        EXPECT_EQ(run([&] { return RunDeinterlaceMode(c.mode, *f.Info(), nullptr, mocomp); }),
                  run([&] { return c.method(f.Info()); }))
            << c.mode;
    }
    // Mode 1026 runs the given CMoComp object.
    EXPECT_EQ(run([&] { return RunDeinterlaceMode(1026, *f.Info(), nullptr, mocomp); }), mocompOut);
    // Mode 1025 without a host gives the similarity output.
    EXPECT_EQ(run([&] { return RunDeinterlaceMode(1025, *f.Info(), nullptr, mocomp); }), similarity);

    // With a host that is created but not started, mode 1025 writes nothing; once started, it
    // matches CMoComp's output.
    MethodPluginHost host;
    host.Create("di_moComp");
    EXPECT_EQ(run([&] { return RunDeinterlaceMode(1025, *f.Info(), &host, mocomp); }),
              Bytes(f.output.size(), 0xEE)); // not started
    host.Start();
    EXPECT_EQ(run([&] { return RunDeinterlaceMode(1025, *f.Info(), &host, mocomp); }), mocompOut);
    host.Stop();
}

} // namespace
} // namespace mavisto
