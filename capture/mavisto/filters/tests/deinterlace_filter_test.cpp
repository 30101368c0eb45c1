/*
 * Tests the deinterlacing filter end to end against its own kernels. A chain feeds random YUY2
 * frames, and each output is compared with what the kernels make of the same fields. The tests
 * also cover pass-through, double-rate timing, counted media times, how granted buffers bound the
 * field history, noise reduction, pictures too short to split, the output type, and which input
 * types are accepted.
 */
#include "cpu/cpu_features.h"
#include "filters/deinterlace_filter.h"
#include "graph_harness.h"

#include <random>

using namespace mavisto;
using namespace mavisto::testing;

namespace {

// 32 by 16 YUY2 gives 64 bytes a line and 1024 bytes a frame. FrameTime is 40 ms in 100-nanosecond
// units.
constexpr LONG Width = 32, Height = 16;
constexpr int LineBytes = Width * 2, FrameBytes = LineBytes * Height;
constexpr REFERENCE_TIME FrameTime = 400000;

using IspChain = Chain<CDeinterlaceFilter>;

struct Isp : IspChain {
    // Six input buffers by default. The chain is built only in start, so settings made before it
    // take effect.
    explicit Isp(LONG buffers = 6, const CMediaType& type = videoType(MEDIASUBTYPE_YUY2, Width, Height))
        : IspChain(type, buffers, u"d-isp filter") {}
    // Builds and runs with the settings made so far.
    void start() {
        ASSERT_EQ(build(), S_OK);
        ASSERT_EQ(graph.run(), S_OK);
    }
};

std::vector<std::vector<BYTE>> randomFrames(int count) {
    // A fixed seed makes the frames identical on every run, so failures repeat.
    std::mt19937 random(1234);
    std::vector<std::vector<BYTE>> frames(count, std::vector<BYTE>(FrameBytes));
    for (auto& frame : frames)
        for (BYTE& byte : frame)
            byte = static_cast<BYTE>(random());
    return frames;
}

// What the kernels make of a field sequence (each entry: frame, odd field), newest field last.
std::vector<BYTE> kernelOutput(const std::vector<std::pair<const std::vector<BYTE>*, bool>>& fields,
                               bool (*method)(const DeinterlaceInfo*), int mode = 0) {
    DeinterlaceBlock block;
    block.Reset(cpu::GetCpuFeatureFlags());
    block.SetGeometry(LineBytes, Width, Height, 2 * LineBytes, LineBytes);
    for (const auto& [frame, odd] : fields)
        block.PushField(frame->data() + (odd ? LineBytes : 0), odd ? kFieldOdd : kFieldEven);
    std::vector<BYTE> output(FrameBytes);
    block.SetOutput(output.data());
    // When a method is given, it runs straight on the block's info. Otherwise the mode runs
    // through RunDeinterlaceMode with a fresh CMoComp.
    if (method) {
        method(&block.Info());
        return output;
    }
    MethodPluginHost host;
    host.Create("di_moComp");
    host.Start();
    CMoComp mocomp;
    mocomp.Reset();
    // The host, created with di_moComp, is handed over only for kModePlugin.
    RunDeinterlaceMode(mode, block.Info(), mode == kModePlugin ? &host : nullptr, mocomp);
    host.Stop();
    host.Destroy();
    return output;
}

TEST(DeinterlaceFilter, OffPassesTheSameSampleThroughTheTasksUnchanged) {
    Isp isp;
    isp.filter->EnableDeinterlace(kDeinterlaceOff);
    isp.start();
    const auto frames = randomFrames(2);
    ASSERT_EQ(isp.source->push(frames[0], 5 * FrameTime, 6 * FrameTime), S_OK);
    ASSERT_EQ(isp.outputs.size(), 1u);
    // Off passes on the very sample pushed, with bytes and times intact and no media time set
    // (-1).
    EXPECT_EQ(isp.outputs[0].sample, isp.source->lastPushed);
    EXPECT_EQ(isp.outputs[0].bytes, frames[0]);
    EXPECT_EQ(std::make_pair(isp.outputs[0].start, isp.outputs[0].stop),
              std::make_pair(5 * FrameTime, 6 * FrameTime));
    EXPECT_EQ(isp.outputs[0].mediaStart, -1);
}

// The output of every mode once its history is full, and the warm-up before, against the kernels.
TEST(DeinterlaceFilter, EachModeMatchesItsKernelAfterTheWarmUp) {
    const auto frames = randomFrames(3);
    // Each mode gets a fresh filter, so no history carries over from the previous mode.
    for (const int mode : {1020, 1021, 1022, 1023, 1024, 1025, 1026, 999}) {
        Isp isp;
        isp.filter->SetMode(mode);
        isp.start();
        for (const auto& frame : frames)
            ASSERT_EQ(isp.source->push(frame), S_OK);
        ASSERT_EQ(isp.outputs.size(), 3u) << mode;
        // Odd field first: the second field of a frame is its even one.
        EXPECT_EQ(isp.outputs[0].bytes,
                  kernelOutput({{&frames[0], true}, {&frames[0], false}}, DeinterlaceCombTest))
            << "mode " << mode << ": frame 1 is woven by the comb test";
        for (int k = 1; k < 3; ++k) {
            // From frame 2 on, the history holds four fields: the previous frame's odd and even
            // fields, then the current frame's.
            const auto expected = kernelOutput(
                {{&frames[k - 1], true}, {&frames[k - 1], false}, {&frames[k], true}, {&frames[k], false}},
                nullptr, mode);
            EXPECT_EQ(isp.outputs[k].bytes, expected) << "mode " << mode << ", frame " << k + 1;
        }
    }
}

TEST(DeinterlaceFilter, DoubleRateMakesOneFramePerFieldWithHalfTimes) {
    const auto frames = randomFrames(3);
    Isp isp;
    isp.filter->SetMode(kModeWeave);
    isp.filter->SetDoubleRate(VARIANT_TRUE);
    isp.start();
    // Frame k spans k to k+1 FrameTime, and each field's output takes half of that span.
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(isp.source->push(frames[k], k * FrameTime, (k + 1) * FrameTime), S_OK);
    ASSERT_EQ(isp.outputs.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Output i runs from i*200000 to (i+1)*200000. For example, output 3 spans 600000 to
        // 800000.
        EXPECT_EQ(isp.outputs[i].start, i * FrameTime / 2) << i;
        EXPECT_EQ(isp.outputs[i].stop, (i + 1) * FrameTime / 2) << i;
    }
    const auto lineDouble = [&](int k) {
        return kernelOutput({{&frames[k], true}}, DeinterlaceLineDouble);
    };
    const auto weave = [&](std::vector<std::pair<const std::vector<BYTE>*, bool>> fields) {
        return kernelOutput(fields, DeinterlaceWeave);
    };
    // Field counts 1, 2 | 3, 4 | 5, 6: the method first runs on the second field of frame 2.
    EXPECT_EQ(isp.outputs[0].bytes, lineDouble(0));
    EXPECT_EQ(isp.outputs[1].bytes,
              kernelOutput({{&frames[0], true}, {&frames[0], false}}, DeinterlaceCombTest));
    EXPECT_EQ(isp.outputs[2].bytes, lineDouble(1));
    EXPECT_EQ(isp.outputs[3].bytes, weave({{&frames[1], true}, {&frames[1], false}}));
    // Field 5 weaves the previous frame's even field with the new odd field, bridging across
    // frames.
    EXPECT_EQ(isp.outputs[4].bytes, weave({{&frames[1], false}, {&frames[2], true}}));
    EXPECT_EQ(isp.outputs[5].bytes, weave({{&frames[2], true}, {&frames[2], false}}));
}

TEST(DeinterlaceFilter, FramesWithoutTimeStampsGetCountedMediaTimes) {
    Isp isp;
    // Frames are pushed without times, so outputs carry no start time and their media times count
    // outputs from 1.
    isp.filter->SetDoubleRate(VARIANT_TRUE);
    isp.start();
    const auto frames = randomFrames(2);
    for (const auto& frame : frames)
        ASSERT_EQ(isp.source->push(frame), S_OK);
    ASSERT_EQ(isp.outputs.size(), 4u);
    // Output i gets media times i+1 to i+2: that is 1-2, 2-3, 3-4 and 4-5.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(isp.outputs[i].start, -1);
        EXPECT_EQ(std::make_pair(isp.outputs[i].mediaStart, isp.outputs[i].mediaStop),
                  std::make_pair(LONGLONG(i + 1), LONGLONG(i + 2)));
    }
}

// Fewer granted input buffers keep fewer earlier frames, so the mode's method runs later or never.
TEST(DeinterlaceFilter, GrantedBuffersLimitTheHistory) {
    const auto frames = randomFrames(4);
    const auto comb = [&](int k) {
        return kernelOutput({{&frames[k], true}, {&frames[k], false}}, DeinterlaceCombTest);
    };
    const auto weave = [&](int k) {
        return kernelOutput({{&frames[k], true}, {&frames[k], false}}, DeinterlaceWeave);
    };
    {
        Isp isp(1); // no earlier frame kept: warm-up methods only
        isp.filter->SetMode(kModeWeave);
        isp.start();
        for (const auto& frame : frames)
            ASSERT_EQ(isp.source->push(frame), S_OK);
        // With a single buffer, every frame is only comb-tested, as frame 1 is in the full-history
        // case.
        ASSERT_EQ(isp.outputs.size(), 4u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(isp.outputs[k].bytes, comb(k)) << k;
    }
    {
        Isp isp(2); // one earlier frame: the second field of frame 2 on; the first fields never
        isp.filter->SetMode(kModeWeave);
        isp.filter->SetDoubleRate(VARIANT_TRUE);
        isp.start();
        for (const auto& frame : frames)
            ASSERT_EQ(isp.source->push(frame), S_OK);
        // Double rate gives two outputs per frame, so 8 for 4 frames. Even indices are first
        // fields and odd indices are second fields.
        ASSERT_EQ(isp.outputs.size(), 8u);
        EXPECT_EQ(isp.outputs[1].bytes, comb(0));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(isp.outputs[2 * k].bytes, kernelOutput({{&frames[k], true}}, DeinterlaceLineDouble))
                << k;
        // Second fields from frame 2 on are woven from the frame's own two fields.
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(isp.outputs[2 * k + 1].bytes, weave(k)) << k;
    }
}

// Noise reduction starts with the second frame (three fields in the history) and only while deinterlacing.
TEST(DeinterlaceFilter, NoiseReductionStartsWithTheSecondFrame) {
    auto frames = randomFrames(2);
    std::mt19937 random(99);
    // Noise of -2 to 2 per byte, clamped to 0..255, keeps frame 2 close to frame 1 but not equal
    // to it.
    for (std::size_t i = 0; i < frames[1].size(); ++i) // frame 2: frame 1 with a little noise
        frames[1][i] = static_cast<BYTE>(std::clamp(frames[0][i] + int(random() % 5) - 2, 0, 255));
    const auto run = [&](int denoise, int deinterlace) {
        Isp isp;
        isp.filter->EnableDenoise(denoise);
        isp.filter->EnableDeinterlace(deinterlace);
        isp.start();
        for (const auto& frame : frames)
            EXPECT_EQ(isp.source->push(frame), S_OK);
        return std::make_pair(isp.outputs.at(0).bytes, isp.outputs.at(1).bytes);
    };
    // Both runs deinterlace with kDeinterlaceMoComp, and only the denoise level differs (0 against
    // 35).
    const auto plain = run(0, kDeinterlaceMoComp), denoised = run(35, kDeinterlaceMoComp);
    // Frame 1's output is the same either way, since reduction has no earlier frame to work with
    // yet.
    EXPECT_EQ(denoised.first, plain.first);
    EXPECT_NE(denoised.second, plain.second);
    // With deinterlacing off, denoise level 35 still leaves frame 2 exactly as pushed.
    EXPECT_EQ(run(35, kDeinterlaceOff).second, frames[1]);
}

// A picture of fewer than two lines has no fields to work on: it passes as when deinterlacing is off.
TEST(DeinterlaceFilter, PicturesWithoutTwoLinesPassUnchanged) {
    // Height 1 has a single line, and height -16 is expected to pass through the same way.
    for (const LONG height : {1, -16}) {
        CMediaType type = videoType(MEDIASUBTYPE_YUY2, Width, height);
        // Image size and sample size are set to FrameBytes so the 1024-byte frame pushed still
        // fits the type.
        bitmapHeader(type)->biSizeImage = FrameBytes;
        type.SetSampleSize(FrameBytes);
        Isp isp(6, type);
        isp.start();
        const auto frame = randomFrames(1)[0];
        ASSERT_EQ(isp.source->push(frame), S_OK);
        ASSERT_EQ(isp.outputs.size(), 1u) << height;
        EXPECT_EQ(isp.outputs[0].sample, isp.source->lastPushed) << height;
    }
}

TEST(DeinterlaceFilter, OutputTypeFollowsDoubleRate) {
    Isp isp;
    isp.filter->SetDoubleRate(VARIANT_TRUE);
    isp.start();
    const CMediaType& out = isp.sink->input()->CurrentMediaType();
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(out.Format());
    // Double rate halves the advertised frame duration, from 400000 to 200000.
    EXPECT_EQ(info->AvgTimePerFrame, FrameTime / 2);
}

TEST(DeinterlaceFilter, AcceptsUncompressedVideoWhoseBitCountAgrees) {
    Held<CDeinterlaceFilter> filter(u"d-isp filter");
    struct Case {
        CMediaType type;
        bool input, transform;
    };
    CMediaType yuy2WithWrongBits = videoType(MEDIASUBTYPE_YUY2);
    bitmapHeader(yuy2WithWrongBits)->biBitCount = 24;
    CMediaType rgb32 = videoType(MEDIASUBTYPE_RGB24);
    rgb32.SetSubtype(&MEDIASUBTYPE_RGB32);
    bitmapHeader(rgb32)->biBitCount = 32;
    CMediaType rgb8 = videoType(MEDIASUBTYPE_RGB24);
    rgb8.SetSubtype(&MEDIASUBTYPE_RGB8);
    bitmapHeader(rgb8)->biBitCount = 8;
    // RGB8 is refused as input yet passes the transform check, while YUY2 with a 24-bit count is
    // accepted as input yet fails it. This keeps the two checks tested separately.
    const Case cases[] = {
        {videoType(MEDIASUBTYPE_YUY2), true, true},
        {videoType(MEDIASUBTYPE_RGB24), true, true},
        {rgb32, true, true},
        {rgb8, false, true},
        {yuy2WithWrongBits, true, false},
        {audioMediaType(pcmFormat(1, 8000, 16)), false, false},
    };
    for (const Case& c : cases) {
        // formatGuid names the failing case by its subtype.
        EXPECT_EQ(filter->CheckInputType(&c.type) == S_OK, c.input) << zv::com::formatGuid(c.type.subtype);
        EXPECT_EQ(CDeinterlaceFilter::CheckTransformFormat(c.type), c.transform)
            << zv::com::formatGuid(c.type.subtype);
    }
}

} // namespace
