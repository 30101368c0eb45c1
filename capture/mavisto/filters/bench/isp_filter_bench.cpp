// Per-frame cost of the isp filter in its graph (mode 1026, noise reduction on, one task that does
// nothing, into the video sinker) against the same kernels called alone on the same 720 x 576 frames.
// Both sides copy each frame into an input buffer first, as a capture source does.
#include "bench/yuy2_frames.h"
#include "cpu/cpu_features.h"
#include "dshow/classes.h"
#include "dshow/tests/test_filters.h"
#include "filters/deinterlace_filter.h"
#include "filters/multi_graph_sinker.h"
#include "push_source.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

using namespace mavisto;
using zv::dshow::testing::Held;

constexpr int kFrameCount = 8;

// Builds the eight frames once, on the first call; both benchmarks then read the same copies.
const std::vector<std::vector<std::uint8_t>>& Frames() {
    static const auto frames = [] {
        std::vector<std::vector<std::uint8_t>> made;
        for (int i = 0; i < kFrameCount; ++i)
            made.push_back(Yuy2Frame(i));
        return made;
    }();
    return frames;
}

// Answers every task call with S_OK and touches no pixels, so the graph side adds the task list's
// walk without image work.
class NullTask : public CUnknown, public IispTask {
public:
    NullTask() : CUnknown(u"null task", nullptr) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override {
        return iid == IID_IispTask ? GetInterface(static_cast<IispTask*>(this), object)
                                   : CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT SetMediaType(const AM_MEDIA_TYPE*) noexcept override { return S_OK; }
    HRESULT Start() noexcept override { return S_OK; }
    HRESULT Process(IMediaSample*) noexcept override { return S_OK; }
    HRESULT Stop() noexcept override { return S_OK; }
};

// Builds source, isp filter and video sinker into one graph and pushes one frame per iteration; a
// failed connection skips the benchmark before the graph runs.
void BM_IspFilterToSinker(benchmark::State& state) {
    registerDirectShowClasses();
    Held<mavisto::testing::PushSource> source(videoMediaType(MEDIASUBTYPE_YUY2, kWidth, kHeight, 400000), 6);
    Held<CDeinterlaceFilter> isp(u"d-isp filter");
    Held<CMultiGraphSinkerFilterDump> sinker;
    Held<NullTask> task;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    CoCreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph.out());
    graph.query(IID_IMediaControl, control);
    graph->AddFilter(source.get(), u"Capture");
    graph->AddFilter(isp.get(), u"isp filter");
    graph->AddFilter(sinker.get(), u"Video Sinker");
    // GetPin creates the isp filter's pins on first call; pin 0 is its input and pin 1 its output.
    if (FAILED(graph->Connect(source->output(), isp->GetPin(0))) ||
        FAILED(graph->Connect(isp->GetPin(1), sinker->GetPin(0)))) {
        state.SkipWithError("graph not built");
        return;
    }
    isp->EnableDenoise(35);
    // Attached after connecting, so the task list is given the input's connection media type
    // rather than none.
    isp->AttachTask(task.get());
    control->Run();
    int i = 0;
    for (auto _ : state)
        source->push(Frames()[i++ % kFrameCount]);
    control->Stop();
    isp->DetachTask(task.get());
    graph.reset();
}
BENCHMARK(BM_IspFilterToSinker)->Unit(benchmark::kMillisecond);

// Repeats the filter's single-rate path by hand. Iteration one pushes fields 1 and 2 and runs the
// comb test; iteration two filters noise at field 3 and runs motion compensation at field 4, as
// every later iteration does.
void BM_KernelsAlone(benchmark::State& state) {
    constexpr int kBuffers = 3; // the current frame and the two the filter keeps
    // Three rotating input buffers leave the two earlier frames the block still refers to
    // untouched.
    std::vector<std::vector<std::uint8_t>> inputs(kBuffers, std::vector<std::uint8_t>(kFrameBytes));
    std::vector<std::uint8_t> output(kFrameBytes);
    DeinterlaceBlock block;
    block.Reset(cpu::GetCpuFeatureFlags());
    block.SetGeometry(kPitch, kWidth, kHeight, 2 * kPitch, kPitch);
    CAdaptiveNoise noise;
    noise.SetNoiseReduction(35);
    CMoComp mocomp;
    mocomp.Reset();
    int i = 0, fields = 0;
    for (auto _ : state) {
        std::uint8_t* input = inputs[i % kBuffers].data();
        std::memcpy(input, Frames()[i++ % kFrameCount].data(), kFrameBytes);
        block.PushField(input + kPitch, kFieldOdd);
        if (++fields >= 3)
            noise.Filter(&block.Info());
        block.PushField(input, kFieldEven);
        ++fields;
        block.SetOutput(output.data());
        if (fields > 3)
            mocomp.Process(&block.Info());
        else
            DeinterlaceCombTest(&block.Info());
        // Keeps the compiler from dropping the output writes as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KernelsAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
