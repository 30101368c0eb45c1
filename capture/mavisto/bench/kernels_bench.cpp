// Per-frame cost of the pixel kernels on 720 x 576 YUY2 frames, with library anchors in the same run. Every
// figure is wall time on one thread: libavfilter runs its filters single-threaded here, as our kernels run.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "cpu/cpu_features.h"
#include "kernels/adaptive_noise.h"
#include "kernels/deinterlace_methods.h"
#include "kernels/method_plugin.h"
#include "kernels/mocomp.h"
#include "kernels/pseudo_colour.h"
#include "kernels/yuy2_to_rgb.h"
#include "yuy2_frames.h"

namespace {

using namespace mavisto;

constexpr std::size_t kRgbBytes = std::size_t{3} * kWidth * kHeight;

// ----- colour conversion -----

void BM_Yuy2ToBgr24(benchmark::State& state) {
    const auto source = Yuy2Frame(0);
    std::vector<std::uint8_t> destination(kRgbBytes);
    for (auto _ : state) {
        Yuy2ToBgr24Table(destination.data(), source.data(), kWidth / 2, kHeight, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Yuy2ToBgr24)->UseRealTime();

void BM_Yuy2ToBgr24Rows(benchmark::State& state) { // each SIMD row converter alone, the rest by the table
    struct Variant {
        const char* name;
        int (*row)(std::uint8_t*, const std::uint8_t*, int);
        bool supported;
    };
    const Variant variants[] = {{"SSE2", Yuy2ToBgr24RowSse2, true},
                                {"SSSE3", Yuy2ToBgr24RowSsse3, Yuy2Ssse3Supported()},
                                {"AVX2", Yuy2ToBgr24RowAvx2, Yuy2Avx2Supported()},
                                {"AVX-512", Yuy2ToBgr24RowAvx512, Yuy2Avx512Supported()}};
    const Variant& variant = variants[state.range(0)];
    state.SetLabel(variant.name);
    if (!variant.supported) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    const auto source = Yuy2Frame(0);
    std::vector<std::uint8_t> destination(kRgbBytes);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* d = destination.data() + std::size_t{3} * kWidth * y;
            const std::uint8_t* s = source.data() + std::size_t{kPitch} * y;
            const int done = variant.row(d, s, kWidth / 2);
            Yuy2ToBgr24RowTable(d + 6 * done, s + 4 * done, kWidth / 2 - done);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Yuy2ToBgr24Rows)->DenseRange(0, 3)->UseRealTime();

void BM_MemcpyYuy2Frame(benchmark::State& state) { // anchor: a copy of the source bytes
    const auto source = Yuy2Frame(0);
    std::vector<std::uint8_t> destination(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyYuy2Frame)->UseRealTime();

void BM_MemcpyBgr24Frame(benchmark::State& state) { // anchor: a copy of as many bytes as the output
    const std::vector<std::uint8_t> source(kRgbBytes, 7);
    std::vector<std::uint8_t> destination(kRgbBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kRgbBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyBgr24Frame)->UseRealTime();

void BM_SwscaleYuy2ToBgr24(benchmark::State& state) { // anchor
    const auto source = Yuy2Frame(0);
    std::vector<std::uint8_t> destination(kRgbBytes);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight,
                                         AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    const std::uint8_t* const in[1] = {source.data()};
    const int inStride[1] = {kPitch};
    std::uint8_t* const out[1] = {destination.data()};
    const int outStride[1] = {3 * kWidth};
    for (auto _ : state) {
        sws_scale(context, in, inStride, 0, kHeight, out, outStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
}
BENCHMARK(BM_SwscaleYuy2ToBgr24)->UseRealTime();

// ----- pseudo-colour (anchors: the memcpy of the same bytes above) -----

PColorPalette RainbowPalette() {
    std::vector<std::uint8_t> file = {0xCE, 0xFA, 0x00, 0x58, 0, 1, 0, 0}; // magic, 256 records
    for (int k = 0; k < 256; ++k) {
        file.insert(file.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                                 static_cast<std::uint8_t>(k * 7), 0});
    }
    return *PColorPalette::Parse(file);
}

void BM_PColorYuy2(benchmark::State& state) { // anchor: BM_MemcpyYuy2Frame
    auto frame = Yuy2Frame(0);
    const PColorPalette palette = RainbowPalette();
    for (auto _ : state) {
        ApplyPColor(frame.data(), PColorLayout::Yuy2, kWidth, kHeight, kPitch, palette);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PColorYuy2)->UseRealTime();

void BM_PColorRgb24(benchmark::State& state) { // anchor: BM_MemcpyBgr24Frame
    std::vector<std::uint8_t> frame(kRgbBytes);
    const auto source = Yuy2Frame(0);
    Yuy2ToBgr24Table(frame.data(), source.data(), kWidth / 2, kHeight, 0, 0);
    const PColorPalette palette = RainbowPalette();
    for (auto _ : state) {
        ApplyPColor(frame.data(), PColorLayout::Rgb24, kWidth, kHeight, std::size_t{3} * kWidth, palette);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PColorRgb24)->UseRealTime();

// ----- deinterlacing -----

// Three input frames as the filter holds them: history 0..3 are the fields of the newest two frames.
struct DeinterlaceInput {
    std::vector<std::uint8_t> frames[2] = {Yuy2Frame(1), Yuy2Frame(2)}; // older, newer
    std::vector<std::uint8_t> output = std::vector<std::uint8_t>(kFrameBytes);
    DeinterlaceBlock block;

    DeinterlaceInput() {
        block.Reset(cpu::GetCpuFeatureFlags());
        block.SetGeometry(kPitch, kWidth, kHeight, 2 * kPitch, kPitch);
        for (const auto& frame : frames) { // odd field first
            block.PushField(frame.data() + kPitch, kFieldOdd);
            block.PushField(frame.data(), kFieldEven);
        }
        block.SetOutput(output.data());
    }
};

// Time per output frame: the benchmark's own time divided by the frames written.
void CountOutputFrames(benchmark::State& state, int perIteration) {
    state.counters["per_output_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * perIteration,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every method writes one output frame per call, at frame rate (a call per input frame) or at field rate
// (double rate: a call per field).
void BM_DeinterlaceMode(benchmark::State& state) {
    DeinterlaceInput input;
    CMoComp mocomp;
    MethodPluginHost host;
    host.Create("di_moComp");
    host.Start();
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunDeinterlaceMode(mode, input.block.Info(), &host, mocomp);
        benchmark::ClobberMemory();
    }
    host.Stop();
    CountOutputFrames(state, 1);
}
BENCHMARK(BM_DeinterlaceMode)->DenseRange(kModeSimilarity, kModeMoComp)->UseRealTime();

// libavfilter graph: buffer -> <filter> -> buffersink on yuv422p frames (the same bytes as YUY2).
class AvFilterRun {
public:
    explicit AvFilterRun(const char* name, const char* arguments) {
        graph_ = avfilter_graph_alloc();
        graph_->nb_threads = 1; // libavfilter would use every core otherwise
        char source[256];
        std::snprintf(source, sizeof source, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1",
                      kWidth, kHeight, AV_PIX_FMT_YUV422P);
        AVFilterContext* filter = nullptr;
        if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", source, nullptr,
                                         graph_) < 0 ||
            avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), name, arguments, nullptr,
                                         graph_) < 0 ||
            avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_) < 0 ||
            avfilter_link(source_, 0, filter, 0) < 0 || avfilter_link(filter, 0, sink_, 0) < 0 ||
            avfilter_graph_config(graph_, nullptr) < 0) {
            throw std::runtime_error("filter graph");
        }
        for (int i = 0; i < 3; ++i) {
            AVFrame* f = av_frame_alloc();
            f->format = AV_PIX_FMT_YUV422P;
            f->width = kWidth;
            f->height = kHeight;
            av_frame_get_buffer(f, 32);
            const auto yuy2 = Yuy2Frame(i);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    f->data[0][y * f->linesize[0] + x] = yuy2[static_cast<std::size_t>(y) * kPitch + 2 * x];
                }
                for (int x = 0; x < kWidth / 2; ++x) {
                    f->data[1][y * f->linesize[1] + x] =
                        yuy2[static_cast<std::size_t>(y) * kPitch + 4 * x + 1];
                    f->data[2][y * f->linesize[2] + x] =
                        yuy2[static_cast<std::size_t>(y) * kPitch + 4 * x + 3];
                }
            }
            f->interlaced_frame = 1;
            f->top_field_first = 0;
            frames_.push_back(f);
        }
        out_ = av_frame_alloc();
    }
    ~AvFilterRun() {
        for (AVFrame* f : frames_) {
            av_frame_free(&f);
        }
        av_frame_free(&out_);
        avfilter_graph_free(&graph_);
    }

    // One input frame in, every frame the filter has ready out; returns their count.
    int Push() {
        AVFrame* f = frames_[next_ % frames_.size()];
        f->pts = next_++;
        if (av_buffersrc_add_frame_flags(source_, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
            throw std::runtime_error("buffer source");
        }
        int count = 0;
        while (av_buffersink_get_frame(sink_, out_) >= 0) {
            av_frame_unref(out_);
            ++count;
        }
        return count;
    }

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::vector<AVFrame*> frames_;
    AVFrame* out_ = nullptr;
    std::int64_t next_ = 0;
};

// Anchors: yadif at frame rate (mode 0, one output frame per input frame) and at field rate (mode 1, one
// per field), per output frame.
void BM_AvYadif(benchmark::State& state) {
    AvFilterRun run("yadif", state.range(0) ? "mode=1:parity=-1:deint=0" : "mode=0:parity=-1:deint=0");
    state.SetLabel(state.range(0) ? "field rate" : "frame rate");
    for (int i = 0; i < 3; ++i) {
        run.Push();
    }
    int outputs = 0;
    for (auto _ : state) {
        outputs += run.Push();
    }
    state.counters["per_output_frame"] =
        benchmark::Counter(outputs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AvYadif)->Arg(0)->Arg(1)->UseRealTime();

// ----- noise reduction -----

// Both fields of a frame, each filtered in place against the same field of the frame before, as a
// double-rate stream filters them: the work hqdn3d does on one frame, though by another algorithm.
void BM_AdaptiveNoiseFrame(benchmark::State& state) {
    DeinterlaceInput input;
    const std::vector<std::uint8_t> pristine = input.frames[1];
    CAdaptiveNoise noise;
    DeinterlaceBlock& block = input.block;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(pristine.begin(), pristine.end(), input.frames[1].begin());
        state.ResumeTiming();
        block.PushField(input.frames[0].data() + kPitch, kFieldOdd);
        block.PushField(input.frames[0].data(), kFieldEven);
        block.PushField(input.frames[1].data() + kPitch, kFieldOdd);
        noise.Filter(&block.Info());
        block.PushField(input.frames[1].data(), kFieldEven);
        noise.Filter(&block.Info());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AdaptiveNoiseFrame)->UseRealTime();

void BM_AvHqdn3d(benchmark::State& state) { // anchor: one frame, all planes
    AvFilterRun run("hqdn3d", nullptr);
    state.SetLabel("hqdn3d: a different algorithm");
    for (int i = 0; i < 3; ++i) {
        run.Push();
    }
    for (auto _ : state) {
        run.Push();
    }
}
BENCHMARK(BM_AvHqdn3d)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
