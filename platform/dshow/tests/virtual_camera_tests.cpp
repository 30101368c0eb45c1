/*
 * Drives the virtual camera and microphone through filter graphs and checks what reaches a test
 * sink. CameraGraph builds a camera-to-sink graph at 320x240 YUY2 with 40 ms frames. Its sink
 * callback records each sample's start time and the bytes of the first two frames into Received,
 * under Received's mutex, while the test thread reads them. The timing tests run, pause and stop
 * the graph through IMediaControl and poll the counts with waits passed through zv::scaledWait.
 * The other tests call the stream-config, device-control, test-picture and microphone interfaces
 * directly and check what they accept, what they refuse and the layouts they return.
 */
#include "com/task_memory.h"
#include "dshow/devices/virtual_camera.h"
#include "dshow/graph/clocks.h"
#include "dshow/graph/filter_graph.h"
#include "test_filters.h"
#include "testing/wait_scale.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

// The sink callback writes this on the thread that delivers samples while the test thread reads
// it, so every shown access takes mutex first.
struct Received {
    std::mutex mutex;
    std::vector<REFERENCE_TIME> starts;
    std::vector<std::vector<BYTE>> frames;
    // Counts the samples by their recorded start times, locking so the read cannot overlap a
    // callback that is appending.
    std::size_t count() {
        std::lock_guard lock(mutex);
        return starts.size();
    }
};

// The camera at a small size into a sink that records times (and the first frames' bytes).
struct CameraGraph {
    // The format is set before the pins connect, because SetFormat returns VFW_E_WRONG_STATE once
    // they are connected (see the format test). 400'000 units of 100 ns make a 40 ms frame, which
    // is 25 frames a second.
    explicit CameraGraph(const GUID& subtype = MEDIASUBTYPE_YUY2) {
        registerGraphClasses();
        graph = FilterGraph::create();
        CMediaType small = videoMediaType(subtype, 320, 240, 400'000);
        EXPECT_EQ(camera->GetPin(0)->QueryInterface(IID_IAMStreamConfig, config.out()), S_OK);
        EXPECT_EQ(config->SetFormat(&small), S_OK);
        // Each sample must carry a time and be a sync point. Only the first two frames' bytes are
        // copied, and those two are all the first test compares.
        sink->onReceive = [this](IMediaSample* sample) {
            std::lock_guard lock(received.mutex);
            REFERENCE_TIME start = 0, end = 0;
            EXPECT_EQ(sample->GetTime(&start, &end), S_OK);
            EXPECT_EQ(sample->IsSyncPoint(), S_OK);
            received.starts.push_back(start);
            if (received.frames.size() < 2) {
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                received.frames.emplace_back(data, data + sample->GetActualDataLength());
            }
        };
        EXPECT_EQ(graph->AddFilter(camera.get(), u"camera"), S_OK);
        EXPECT_EQ(graph->AddFilter(sink.get(), u"sink"), S_OK);
        EXPECT_EQ(graph->ConnectDirect(camera->GetPin(0), sink->input(), nullptr), S_OK);
        EXPECT_EQ(graph.query(IID_IMediaControl, control), S_OK);
    }
    // The destructor body runs before any member is destroyed, so the graph is stopped while
    // received, which the callback writes, still exists.
    ~CameraGraph() { control->Stop(); }
    Held<VirtualCamera> camera;
    Held<TestSink> sink;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IAMStreamConfig> config;
    Received received;
};

TEST(VirtualCamera, DeliversFramesOnlyWhileRunningStampedWithStreamTime) {
    CameraGraph g;
    OAFilterState state = 0;
    EXPECT_EQ(g.control->Pause(), S_OK);
    // A paused live source reports VFW_S_CANT_CUE from GetState, and no frame may arrive while it
    // is paused.
    EXPECT_EQ(g.control->GetState(0, &state), VFW_S_CANT_CUE);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(g.received.count(), 0u);

    ASSERT_EQ(g.control->Run(), S_OK);
    const auto started = std::chrono::steady_clock::now();
    // A full second passes before the bounds are checked, so the frame-rate limit below is tested
    // over a real interval. The loop that follows waits longer only when fewer than two frames
    // have arrived.
    std::this_thread::sleep_for(1000ms);
    // A loaded machine may give the camera's thread little time: the frames come, if late.
    const auto late = started + zv::scaledWait(std::chrono::milliseconds(10000));
    while (g.received.count() < 2 && std::chrono::steady_clock::now() < late)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(g.control->Pause(), S_OK);
    const auto ran = std::chrono::steady_clock::now() - started;
    const std::size_t frames = g.received.count();
    EXPECT_GE(frames, 2u);
    // Example: if 1000 ms ran, 1000 / 40 = 25, so at most 27 frames, counting 2 of slack for the
    // frames at either edge.
    EXPECT_LE(frames, static_cast<std::size_t>(ran / 40ms) + 2); // never faster than 25 a second
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(g.received.count(), frames + 1); // at most the frame in flight
    {
        std::lock_guard lock(g.received.mutex);
        // Stream times must rise strictly from one frame to the next.
        for (std::size_t i = 1; i < g.received.starts.size(); ++i)
            EXPECT_GT(g.received.starts[i], g.received.starts[i - 1]);
        // Frame numbers differ, so the pictures do.
        ASSERT_EQ(g.received.frames.size(), 2u);
        // YUY2 uses two bytes per pixel, so a 320x240 frame is 153,600 bytes.
        EXPECT_EQ(g.received.frames[0].size(), 320u * 240 * 2);
        EXPECT_NE(g.received.frames[0], g.received.frames[1]);
    }
    EXPECT_EQ(g.control->Stop(), S_OK);
}

TEST(VirtualCamera, StopWakesAThreadWaitingForABuffer) {
    CameraGraph g;
    // The sink keeps every sample, so the camera runs out of its three buffers and waits.
    g.sink->keepSamples = true;
    ASSERT_EQ(g.control->Run(), S_OK);
    const auto kept = [&] {
        CAutoLock lock(&g.sink->lock_);
        return g.sink->kept.size();
    };
    // A stalled camera ends the wait at the scaled deadline and then fails the count check, so the
    // test does not hang.
    const auto late = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::milliseconds(10000));
    while (kept() < 3 && std::chrono::steady_clock::now() < late)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms); // the camera waiting for a fourth
    const auto before = std::chrono::steady_clock::now();
    // Stop must return within a second even though the camera's thread is blocked waiting for a
    // free buffer.
    EXPECT_EQ(g.control->Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    CAutoLock lock(&g.sink->lock_);
    EXPECT_EQ(g.sink->kept.size(), 3u);
    // The kept samples are released while the sink's lock is held, before CameraGraph is torn
    // down.
    g.sink->kept.clear();
}

TEST(VirtualCamera, FormatsFollowTheStreamConfigAndAreFixedWhileConnected) {
    Held<VirtualCamera> camera;
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(camera->GetPin(0)->QueryInterface(IID_IAMStreamConfig, config.out()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(bitmapHeader(*type)->biWidth, 720);
    EXPECT_EQ(bitmapHeader(*type)->biHeight, 576);
    EXPECT_EQ(averageTimePerFrame(*type), 400'000);

    // Width, height, frame time and subtype change as a caller edits them; the rest follows.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    info->bmiHeader.biWidth = 640;
    info->bmiHeader.biHeight = 480;
    info->AvgTimePerFrame = 333'667;
    type->subtype = MEDIASUBTYPE_RGB24;
    ASSERT_EQ(config->SetFormat(type), S_OK);
    DeleteMediaType(type);
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB24);
    // RGB24 has 24 bits per pixel, so the derived image size is 640 x 480 x 3 = 921,600 bytes.
    EXPECT_EQ(bitmapHeader(*type)->biBitCount, 24);
    EXPECT_EQ(bitmapHeader(*type)->biSizeImage, 640u * 480 * 3);
    EXPECT_EQ(averageTimePerFrame(*type), 333'667);

    // Each case changes the accepted 640x480 RGB24 type in one respect, and each must be refused.
    const struct {
        const char* what;
        LONG width, height;
        GUID subtype;
    } refused[] = {{"odd width", 641, 480, MEDIASUBTYPE_RGB24},
                   {"too wide", 800, 480, MEDIASUBTYPE_RGB24},
                   {"zero height", 640, 0, MEDIASUBTYPE_RGB24},
                   {"other subtype", 640, 480, MEDIASUBTYPE_RGB32}};
    for (const auto& c : refused) {
        // A fresh copy is made each round, so one case's edits cannot carry into the next.
        AM_MEDIA_TYPE* copy = CreateMediaType(type);
        bitmapHeader(*copy)->biWidth = c.width;
        bitmapHeader(*copy)->biHeight = c.height;
        copy->subtype = c.subtype;
        EXPECT_EQ(config->SetFormat(copy), VFW_E_INVALIDMEDIATYPE) << c.what;
        DeleteMediaType(copy);
    }
    // This shallow copy shares pbFormat with type; only cbFormat shrinks, to 60 bytes, which is
    // below the 88-byte VIDEOINFOHEADER. type still owns the buffer, so the copy is not freed.
    AM_MEDIA_TYPE shortBlock = *type;
    shortBlock.cbFormat = 60;
    EXPECT_EQ(config->SetFormat(&shortBlock), VFW_E_INVALIDMEDIATYPE);

    Held<TestSink> sink;
    // Connecting uses the format set last, so the sink sees RGB24; after that, the same SetFormat
    // call is refused.
    ASSERT_EQ(camera->GetPin(0)->Connect(sink->input(), nullptr), S_OK);
    EXPECT_EQ(sink->input()->CurrentMediaType().subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(config->SetFormat(type), VFW_E_WRONG_STATE);
    DeleteMediaType(type);

    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // 128 is the size of VIDEO_STREAM_CONFIG_CAPS, the buffer each GetStreamCaps call fills.
    EXPECT_EQ(size, 128);
    VIDEO_STREAM_CONFIG_CAPS caps{};
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_TRUE(hasValidFormat(*type));
        DeleteMediaType(type);
    }
    // An index one past the last capability returns S_FALSE rather than an error.
    EXPECT_EQ(config->GetStreamCaps(count, &type, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
    // Both pins are disconnected before the Held objects are destroyed.
    camera->GetPin(0)->Disconnect();
    sink->input()->Disconnect();
}

TEST(VirtualCamera, DeviceControls) {
    Held<VirtualCamera> camera;
    ComPtr<IAMVideoProcAmp> procAmp;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    ComPtr<IAMCrossbar> crossbar;
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(camera->QueryInterface(IID_IAMVideoProcAmp, procAmp.out()), S_OK);
    ASSERT_EQ(camera->QueryInterface(IID_IAMAnalogVideoDecoder, decoder.out()), S_OK);
    ASSERT_EQ(camera->QueryInterface(IID_IAMCrossbar, crossbar.out()), S_OK);
    ASSERT_EQ(camera->QueryInterface(IID_ISpecifyPropertyPages, pages.out()), S_OK);

    LONG minimum, maximum, step, byDefault, flags, value;
    // Saturation runs from 0 to 200 and defaults to 100.
    ASSERT_EQ(procAmp->GetRange(VideoProcAmp_Saturation, &minimum, &maximum, &step, &byDefault, &flags),
              S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 200);
    EXPECT_EQ(byDefault, 100);
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 40, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 40);
    // 101 is out of range for brightness, so the call gives E_INVALIDARG. Property ids 7 and -1
    // are not supported here.
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 101, 0), E_INVALIDARG);
    EXPECT_EQ(procAmp->Set(7, 0, 0), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(procAmp->Get(-1, &value, &flags), E_PROP_ID_UNSUPPORTED);

    LONG format = 0, locked = 0;
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    EXPECT_EQ(decoder->get_TVFormat(&format), S_OK);
    EXPECT_EQ(format, AnalogVideo_NTSC_M);
    // Two TV-format bits at once are refused.
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_NTSC_M | AnalogVideo_PAL_D), E_INVALIDARG);
    EXPECT_EQ(decoder->get_HorizontalLocked(&locked), S_OK);
    EXPECT_EQ(locked, OATRUE);
    // setHorizontalLocked is called on the camera object itself, outside IAMAnalogVideoDecoder,
    // and get_HorizontalLocked reports its effect.
    camera->setHorizontalLocked(false);
    EXPECT_EQ(decoder->get_HorizontalLocked(&locked), S_OK);
    EXPECT_EQ(locked, OAFALSE);

    LONG outputs = 0, inputs = 0, related = 0, physical = 0, routed = -1;
    // There is one output pin and three inputs, in the order tuner, composite, S-Video. Each input
    // can be routed to the output, which starts routed to input 1.
    ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(FALSE, 0, &related, &physical), S_OK);
    EXPECT_EQ(physical, PhysConn_Video_VideoDecoder);
    const LONG expected[] = {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo};
    for (LONG i = 0; i < 3; ++i) {
        EXPECT_EQ(crossbar->CanRoute(0, i), S_OK);
        EXPECT_EQ(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &physical), S_OK);
        EXPECT_EQ(physical, expected[i]);
    }
    EXPECT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(crossbar->Route(0, 2), S_OK);
    EXPECT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 2);
    // Index 3 is past the three inputs, so both routing to it and asking about it fail.
    EXPECT_EQ(crossbar->Route(0, 3), E_INVALIDARG);
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(TRUE, 3, &related, &physical), E_INVALIDARG);

    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CLSID_VirtualCameraPropertyPage);
    // GetPages returns the list in task memory, so the caller frees pElems.
    zv::com::CoTaskMemFree(list.pElems);
}

TEST(TestPicture, FieldsAreSampledHalfAFrameApartAndControlsChangeIt) {
    const FrameLayout layout{320, 240, 400'000};
    std::vector<BYTE> frame(320 * 240 * 2);
    drawTestFrameYuy2(frame.data(), layout, 3, {});
    // Row 100 (first field) shows the bar where the first field's time puts it, row 101 20 ms later.
    const LONG first = barPosition(320, 3 * 400'000);
    // Frame 3 starts at 3 x 400'000 = 1'200'000. Half a frame is 200'000, so the second field is
    // sampled at 1'400'000.
    const LONG second = barPosition(320, 3 * 400'000 + 200'000);
    ASSERT_NE(first, second);
    // YUY2 stores Y0 U Y1 V for each pair of pixels, so pixel x's luma is at byte 2x of its row.
    const auto luma = [&](int x, int y) {
        return frame[static_cast<std::size_t>(y * 320 + x) * 2];
    };
    // The bar is drawn at luma 235; the check reads one column to the right of each computed bar
    // position.
    EXPECT_EQ(luma(first + 1, 100), 235);
    EXPECT_EQ(luma(second + 1, 101), 235);
    // Row 101 belongs to the second field, so the first field's bar position must not show the bar
    // there.
    EXPECT_NE(luma(first + 1, 101), 235);

    std::vector<BYTE> brighter(frame.size());
    PictureControls controls;
    controls.brightness = 20;
    drawTestFrameYuy2(brighter.data(), layout, 3, controls);
    // At row 200, column 10, a brightness of 20 raises luma by exactly 20.
    EXPECT_EQ(brighter[static_cast<std::size_t>(200 * 320 + 10) * 2],
              frame[static_cast<std::size_t>(200 * 320 + 10) * 2] + 20);
    controls = {};
    controls.saturation = 0;
    drawTestFrameYuy2(brighter.data(), layout, 3, controls);
    // With saturation 0, the chroma byte at the odd offset is the neutral value 128.
    EXPECT_EQ(brighter[static_cast<std::size_t>(200 * 320 + 10) * 2 + 1], 128);
}

TEST(VirtualMicrophone, DeliversPcmInTenthsOfASecond) {
    registerGraphClasses();
    auto graph = FilterGraph::create();
    Held<VirtualMicrophone> microphone;
    Held<TestSink> sink;
    sink->acceptedMajorType = MEDIATYPE_Audio;
    Received received;
    sink->onReceive = [&](IMediaSample* sample) {
        std::lock_guard lock(received.mutex);
        REFERENCE_TIME start = 0, end = 0;
        sample->GetTime(&start, &end);
        // Each buffer spans 1'000'000 units, a tenth of a second. At 22050 Hz that is 2205 sample
        // frames, so 4410 bytes means 2 bytes per frame.
        EXPECT_EQ(end - start, 1'000'000);
        EXPECT_EQ(sample->GetActualDataLength(), 4410);
        received.starts.push_back(start);
    };
    graph->AddFilter(microphone.get(), u"microphone");
    graph->AddFilter(sink.get(), u"sink");
    ASSERT_EQ(graph->ConnectDirect(microphone->GetPin(0), sink->input(), nullptr), S_OK);
    const WAVEFORMATEX* format = waveFormat(sink->input()->CurrentMediaType());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    ComPtr<IMediaControl> control;
    graph.query(IID_IMediaControl, control);
    ASSERT_EQ(control->Run(), S_OK);
    // At ten buffers a second, 550 ms gives about five; the range of 4 to 7 allows for startup and
    // a buffer in flight.
    std::this_thread::sleep_for(550ms);
    control->Stop();
    EXPECT_GE(received.count(), 4u);
    EXPECT_LE(received.count(), 7u);
}

} // namespace
