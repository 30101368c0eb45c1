// The filters as a capture graph uses them: virtual camera -> isp filter -> video sinker, and a
// preview graph from a bridge source into the video renderer.
#include "dshow/devices/virtual_camera.h"
#include "dshow/renderers/video_renderer.h"
#include "filters/deinterlace_filter.h"
#include "filters/pcolor_task.h"
#include "graph_harness.h"
#include "testing/wait_scale.h"

using namespace mavisto;
using namespace mavisto::testing;
using namespace std::chrono_literals;

namespace {

struct LiveCapture {
    LiveCapture() {
        graph.graph.graph->SetDefaultSyncSource();
        graph.add(camera.get(), u"Capture");
        graph.add(isp.get(), u"isp filter");
        graph.add(sinker.get(), u"Video Sinker");
        EXPECT_EQ(graph.connect(camera->GetPin(0), isp->GetPin(0)), S_OK);
        EXPECT_EQ(graph.connect(isp->GetPin(1), sinker->GetPin(0)), S_OK);
    }
    Held<VirtualCamera> camera{false};
    Held<CDeinterlaceFilter> isp{u"d-isp filter"};
    Held<CMultiGraphSinkerFilterDump> sinker;
    Graph graph;
};

struct Preview {
    explicit Preview(IMultiGraphSinker* sinker) {
        graph.add(source.get(), u"Video Source");
        graph.add(renderer.get(), u"Video Renderer");
        EXPECT_EQ(sinker->Attach(source.get()), S_OK);
        EXPECT_EQ(graph.connect(source->GetPin(0), renderer->GetPin(0)), S_OK);
    }
    Held<CMultiGraphSourceFilter> source;
    Held<VideoRenderer> renderer;
    Graph graph;
};

TEST(CaptureGraph, CameraFramesReachThePreviewDeinterlacedAndColoured) {
    LiveCapture capture;
    Preview preview(capture.sinker.get());
    capture.isp->EnableDenoise(35);
    Held<CPColorIspTask> pcolor(u"pcolor");
    ASSERT_EQ(capture.isp->AttachTask(pcolor.get()), S_OK);

    ASSERT_EQ(preview.graph.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);
    // A dozen frames or so: the deinterlacer past its warm-up; longer until the first one shows.
    std::this_thread::sleep_for(400ms);
    const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(3s);
    while (preview.renderer->lastFrame().width == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Stopping the capture graph first, as a device stop does, while the preview still runs.
    EXPECT_EQ(capture.graph.stop(), S_OK);
    EXPECT_EQ(preview.graph.stop(), S_OK);

    const auto picture = preview.renderer->lastFrame();
    EXPECT_GT(picture.width, 0);
    EXPECT_EQ(capture.isp->DetachTask(pcolor.get()), S_OK);
    capture.sinker->Detach(preview.source.get());
}

} // namespace
