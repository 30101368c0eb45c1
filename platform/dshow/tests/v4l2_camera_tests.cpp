/*
 * Tests V4l2Camera against FakeV4l2, an in-memory device that answers ioctl requests from a
 * FakeState it shares with the test. This lets each test read what the camera set and also change
 * what the device reports. Camera fills that state with two integer controls and three inputs,
 * then creates the filter and holds its first reference. Formats, controls, standards and the
 * crossbar are checked through the filter's COM interfaces. The streaming tests use StreamingGraph
 * to connect the camera to a TestSink in a FilterGraph, run it, and then inspect the frames' first
 * bytes and the state the device was left in.
 */
#include "dshow/devices/v4l2_camera.h"
#include "dshow/graph/clocks.h"
#include "dshow/graph/filter_graph.h"
#include "test_filters.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

// A capture device as the kernel would answer for it: formats, controls, standards, inputs and
// mmap streaming of frames whose rows hold their row number.
struct FakeState {
    // Guards every field except gone. gone is atomic, so it can be set and checked without the
    // lock.
    std::mutex mutex;
    std::uint32_t width = 640, height = 480, pixelformat = V4L2_PIX_FMT_YUYV;
    // 1/25 s per frame, which the camera reports as 400,000 units.
    v4l2_fract timePerFrame{1, 25};
    // When set, S_FMT keeps a width 16 smaller than the one asked for.
    bool adjustsSize = false;
    std::map<std::uint32_t, v4l2_queryctrl> controls;
    // The last value set for each control id. Reading an id that was never set gives 0, through
    // the map's default.
    std::map<std::uint32_t, std::int32_t> values;
    v4l2_std_id standard = V4L2_STD_PAL_D;
    std::vector<v4l2_input> inputs;
    // Index of the selected input; 1 is Composite1 in Camera's list.
    int input = 1;
    // Frame buffers; buffer i is mapped at offset i * 4096.
    std::vector<std::vector<BYTE>> buffers;
    // Indices queued with QBUF; DQBUF takes the oldest first.
    std::vector<std::uint32_t> queued;
    bool streaming = false;
    std::atomic<bool> gone{false};
    // Every request that control has seen, in order.
    std::vector<unsigned long> calls;
};

class FakeV4l2 final : public V4l2Io {
public:
    explicit FakeV4l2(std::shared_ptr<FakeState> state) : s_(std::move(state)) {}

    // Answers one request with 0 or a negative errno. Once gone is set, every request fails with
    // -ENODEV before the lock is taken.
    int control(unsigned long request, void* argument) override {
        if (s_->gone)
            return -ENODEV;
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back(request);
        switch (request) {
        case VIDIOC_G_FMT:
        case VIDIOC_S_FMT: {
            auto& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
            if (request == VIDIOC_S_FMT) {
                // With adjustsSize, a request for 320 leaves 304, and the camera sees that in the
                // pix it gets back.
                s_->width = s_->adjustsSize ? pix.width - 16 : pix.width;
                s_->height = pix.height;
                s_->pixelformat = pix.pixelformat;
            }
            pix.width = s_->width;
            pix.height = s_->height;
            pix.pixelformat = s_->pixelformat;
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto& capture = static_cast<v4l2_streamparm*>(argument)->parm.capture;
            if (request == VIDIOC_S_PARM)
                s_->timePerFrame = capture.timeperframe;
            capture.timeperframe = s_->timePerFrame;
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* query = static_cast<v4l2_queryctrl*>(argument);
            const auto found = s_->controls.find(query->id);
            if (found == s_->controls.end())
                return -EINVAL;
            *query = found->second;
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* setting = static_cast<v4l2_control*>(argument);
            if (!s_->controls.count(setting->id))
                return -EINVAL;
            if (request == VIDIOC_S_CTRL)
                s_->values[setting->id] = setting->value;
            // Reads back the stored value, so a Get after a Set returns what was set.
            setting->value = s_->values[setting->id];
            return 0;
        }
        case VIDIOC_G_STD:
            *static_cast<v4l2_std_id*>(argument) = s_->standard;
            return 0;
        case VIDIOC_S_STD:
            s_->standard = *static_cast<v4l2_std_id*>(argument);
            return 0;
        case VIDIOC_ENUMINPUT: {
            auto* input = static_cast<v4l2_input*>(argument);
            if (input->index >= s_->inputs.size())
                return -EINVAL;
            *input = s_->inputs[input->index];
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = s_->input;
            return 0;
        case VIDIOC_S_INPUT:
            s_->input = *static_cast<int*>(argument);
            return 0;
        case VIDIOC_REQBUFS: {
            auto* request = static_cast<v4l2_requestbuffers*>(argument);
            // Two bytes per pixel for YUYV and three for anything else, so 64 x 48 BGR24 gives
            // 9216-byte buffers. A count of zero is the only way buffers becomes empty, which the
            // streaming test checks after Stop.
            const std::size_t bytes = s_->width * s_->height * (s_->pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 3);
            s_->buffers.assign(request->count, std::vector<BYTE>(bytes));
            s_->queued.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->length = static_cast<std::uint32_t>(s_->buffers[buffer->index].size());
            // Offsets are 4096 apart, so map can turn an offset back into a buffer index.
            buffer->m.offset = buffer->index * 4096;
            return 0;
        }
        case VIDIOC_QBUF:
            s_->queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
            return 0;
        case VIDIOC_DQBUF: {
            // Returns -EAGAIN when the device is not streaming or nothing is queued.
            if (!s_->streaming || s_->queued.empty())
                return -EAGAIN;
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->index = s_->queued.front();
            s_->queued.erase(s_->queued.begin());
            auto& data = s_->buffers[buffer->index];
            // Fills each row with its row number modulo 256. In a 64 x 48 BGR24 frame, row 47
            // holds 192 bytes of 47.
            const std::size_t row = data.size() / s_->height;
            for (std::size_t y = 0; y < s_->height; ++y)
                std::memset(data.data() + y * row, static_cast<int>(y % 256), row);
            buffer->bytesused = static_cast<std::uint32_t>(data.size());
            return 0;
        }
        case VIDIOC_STREAMON:
            s_->streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            s_->streaming = false;
            return 0;
        default:
            return -ENOTTY;
        }
    }
    // Ignores the length and returns the buffer that the offset from QUERYBUF names.
    void* map(std::size_t, off_t offset) override {
        std::lock_guard lock(s_->mutex);
        return s_->buffers[static_cast<std::size_t>(offset / 4096)].data();
    }
    void unmap(void*, std::size_t) override {}
    // Paces frames at about one per 10 ms. Returns -ENODEV once gone is set, 1 when a queued
    // buffer can be dequeued, and 0 otherwise.
    int waitForFrame(int) override {
        std::this_thread::sleep_for(10ms); // a fast camera
        if (s_->gone)
            return -ENODEV;
        std::lock_guard lock(s_->mutex);
        return s_->streaming && !s_->queued.empty() ? 1 : 0;
    }

private:
    std::shared_ptr<FakeState> s_;
};

// The name is cut short so the zero-initialized last byte stays as the terminator. Every input
// supports PAL B, PAL D and NTSC M.
v4l2_input input(const char* name, std::uint32_t type, std::uint32_t status = 0) {
    v4l2_input made{};
    std::strncpy(reinterpret_cast<char*>(made.name), name, sizeof made.name - 1);
    made.type = type;
    made.std = V4L2_STD_PAL_B | V4L2_STD_PAL_D | V4L2_STD_NTSC_M;
    made.status = status;
    return made;
}

struct Camera {
    Camera() {
        // Brightness runs 0 to 255 with default 128, and contrast 0 to 127 with default 64. No
        // other control exists, so Hue is unsupported.
        state->controls[V4L2_CID_BRIGHTNESS] = {
            V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, {}, 0, 255, 1, 128, 0, {}};
        state->controls[V4L2_CID_CONTRAST] = {
            V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, {}, 0, 127, 1, 64, 0, {}};
        // Tuner, composite and S-video inputs; only S-video reports no horizontal lock.
        state->inputs = {input("Television", V4L2_INPUT_TYPE_TUNER),
                         input("Composite1", V4L2_INPUT_TYPE_CAMERA),
                         input("S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_IN_ST_NO_H_LOCK)};
        // The fake device shares state with the test; the test keeps the raw filter pointer, whose
        // reference the destructor drops.
        filter = new V4l2Camera(std::make_unique<FakeV4l2>(state));
        filter->NonDelegatingAddRef();
    }
    ~Camera() { filter->NonDelegatingRelease(); }
    template <class Interface>
    ComPtr<Interface> query(const IID& iid) {
        ComPtr<Interface> found;
        // Queries the filter's own interfaces directly and records a failure if the query fails.
        EXPECT_EQ(filter->NonDelegatingQueryInterface(iid, found.out()), S_OK);
        return found;
    }
    std::shared_ptr<FakeState> state = std::make_shared<FakeState>();
    V4l2Camera* filter;
};

TEST(V4l2Camera, FormatsMapToPixelFormatsAndFrameIntervals) {
    Camera c;
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(c.filter->GetPin(0)->QueryInterface(IID_IAMStreamConfig, config.out()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(bitmapHeader(*type)->biWidth, 640);
    // The default 1/25 s per frame is 400,000 units of 100 ns.
    EXPECT_EQ(averageTimePerFrame(*type), 400'000);
    DeleteMediaType(type);

    CMediaType rgb = videoMediaType(MEDIASUBTYPE_RGB24, 320, 240, 333'667);
    ASSERT_EQ(config->SetFormat(&rgb), S_OK);
    EXPECT_EQ(c.state->pixelformat, static_cast<std::uint32_t>(V4L2_PIX_FMT_BGR24));
    EXPECT_EQ(c.state->width, 320u);
    // The frame time of 333,667 units reaches the device as 333667/10000000 s.
    EXPECT_EQ(c.state->timePerFrame.numerator, 333'667u);
    EXPECT_EQ(c.state->timePerFrame.denominator, 10'000'000u);
    c.state->adjustsSize = true;
    EXPECT_EQ(config->SetFormat(&rgb), VFW_E_INVALIDMEDIATYPE); // the driver chose another size
    c.state->adjustsSize = false;
    CMediaType other = videoMediaType(MEDIASUBTYPE_RGB32, 320, 240, 400'000);
    EXPECT_EQ(config->SetFormat(&other), VFW_E_INVALIDMEDIATYPE);
    ASSERT_EQ(config->SetFormat(&rgb), S_OK);

    Held<TestSink> sink;
    ASSERT_EQ(c.filter->GetPin(0)->Connect(sink->input(), nullptr), S_OK);
    // Once the pin is connected, SetFormat refuses to change the format.
    EXPECT_EQ(config->SetFormat(&rgb), VFW_E_WRONG_STATE);
    c.filter->GetPin(0)->Disconnect();
    sink->input()->Disconnect();
}

TEST(V4l2Camera, ControlsStandardsAndInputs) {
    Camera c;
    auto procAmp = c.query<IAMVideoProcAmp>(IID_IAMVideoProcAmp);
    LONG minimum, maximum, step, byDefault, flags, value;
    ASSERT_EQ(procAmp->GetRange(VideoProcAmp_Brightness, &minimum, &maximum, &step, &byDefault, &flags),
              S_OK);
    EXPECT_EQ(maximum, 255);
    EXPECT_EQ(byDefault, 128);
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Contrast, 70, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(c.state->values[V4L2_CID_CONTRAST], 70);
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Contrast, &value, &flags), S_OK);
    EXPECT_EQ(value, 70);
    EXPECT_EQ(procAmp->GetRange(VideoProcAmp_Hue, &minimum, &maximum, &step, &byDefault, &flags),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Hue, &value, &flags), E_PROP_ID_UNSUPPORTED);

    auto decoder = c.query<IAMAnalogVideoDecoder>(IID_IAMAnalogVideoDecoder);
    LONG formats = 0, locked = 0;
    ASSERT_EQ(decoder->get_AvailableTVFormats(&formats), S_OK);
    // The formats match the three standards that every input reports.
    EXPECT_EQ(formats, AnalogVideo_PAL_B | AnalogVideo_PAL_D | AnalogVideo_NTSC_M);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    EXPECT_EQ(c.state->standard, static_cast<v4l2_std_id>(V4L2_STD_NTSC_M));
    ASSERT_EQ(decoder->get_TVFormat(&formats), S_OK);
    EXPECT_EQ(formats, AnalogVideo_NTSC_M);
    // Zero names no standard and is rejected.
    EXPECT_EQ(decoder->put_TVFormat(0), E_INVALIDARG);
    ASSERT_EQ(decoder->get_HorizontalLocked(&locked), S_OK);
    // Input 1, Composite1, has status 0, so it reports lock.
    EXPECT_EQ(locked, OATRUE);

    auto crossbar = c.query<IAMCrossbar>(IID_IAMCrossbar);
    LONG outputs = 0, inputs = 0, related = 0, physical = 0, routed = 0;
    ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(inputs, 3);
    const LONG expected[] = {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo};
    for (LONG i = 0; i < 3; ++i) {
        ASSERT_EQ(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &physical), S_OK);
        EXPECT_EQ(physical, expected[i]);
    }
    // Routes output 0 to input 2, which selects S-Video on the device.
    EXPECT_EQ(crossbar->Route(0, 2), S_OK);
    EXPECT_EQ(c.state->input, 2);
    ASSERT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 2);
    // The S-video input has no signal.
    ASSERT_EQ(decoder->get_HorizontalLocked(&locked), S_OK);
    EXPECT_EQ(locked, OAFALSE);
    // Only inputs 0 to 2 exist.
    EXPECT_EQ(crossbar->Route(0, 3), E_INVALIDARG);
}

struct StreamingGraph {
    explicit StreamingGraph(Camera& c) {
        registerGraphClasses();
        graph = FilterGraph::create();
        graph->AddFilter(c.filter, u"camera");
        graph->AddFilter(sink.get(), u"sink");
        // Runs on the streaming thread, so firstBytes has its own mutex.
        sink->onReceive = [this](IMediaSample* sample) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            std::lock_guard lock(mutex);
            firstBytes.push_back(data[0]);
        };
        // Connects the camera straight to the sink, using the camera's current format.
        EXPECT_EQ(graph->ConnectDirect(c.filter->GetPin(0), sink->input(), nullptr), S_OK);
        graph.query(IID_IMediaControl, control);
        graph.query(IID_IMediaEventEx, events);
    }
    std::size_t frames() {
        std::lock_guard lock(mutex);
        return firstBytes.size();
    }
    Held<TestSink> sink;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    std::mutex mutex;
    std::vector<BYTE> firstBytes;
};

TEST(V4l2Camera, StreamsMappedBuffersWithRgbRowsTurnedBottomUp) {
    Camera c;
    ComPtr<IAMStreamConfig> config;
    c.filter->GetPin(0)->QueryInterface(IID_IAMStreamConfig, config.out());
    CMediaType rgb = videoMediaType(MEDIASUBTYPE_RGB24, 64, 48, 400'000);
    ASSERT_EQ(config->SetFormat(&rgb), S_OK);
    StreamingGraph g(c);
    ASSERT_EQ(g.control->Run(), S_OK);
    // At one frame per 10 ms wait, 200 ms leaves room for the minimum of 5 frames checked below.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(g.control->Stop(), S_OK);
    EXPECT_GE(g.frames(), 5u);
    // The device's last row (47) is the bitmap's first.
    EXPECT_EQ(g.firstBytes.at(0), 47);
    // After Stop, streaming is off and the buffers were freed with a zero-count REQBUFS.
    EXPECT_FALSE(c.state->streaming);
    EXPECT_TRUE(c.state->buffers.empty());
}

TEST(V4l2Camera, AnUnpluggedDeviceEndsTheStreamWithAnError) {
    Camera c;
    StreamingGraph g(c);
    ASSERT_EQ(g.control->Run(), S_OK);
    std::this_thread::sleep_for(100ms);
    // From here on, every request and every wait fails with -ENODEV.
    c.state->gone = true;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    // Waits up to 2000 ms for the error event.
    ASSERT_EQ(g.events->GetEvent(&code, &first, &second, 2000), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(static_cast<HRESULT>(first), zv::com::hresult(0x8007048F));
    const auto before = std::chrono::steady_clock::now();
    g.control->Stop();
    // Stop must return within a second once the device is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(V4l2Camera, StandardsInBothNumberings) {
    // V4L2_STD_PAL maps to exactly PAL B, D and I.
    EXPECT_EQ(analogStandardsOf(V4L2_STD_PAL), AnalogVideo_PAL_B | AnalogVideo_PAL_D | AnalogVideo_PAL_I);
    // A standard with no counterpart maps to 0.
    EXPECT_EQ(analogStandardsOf(V4L2_STD_NTSC_M_JP), 0);
    EXPECT_EQ(v4l2StandardOf(AnalogVideo_SECAM_D), static_cast<v4l2_std_id>(V4L2_STD_SECAM_D));
    EXPECT_EQ(v4l2StandardOf(AnalogVideo_None), 0u);
}

TEST(V4l2Camera, RealDevicesWhenPresent) {
    const auto cameras = findV4l2Cameras();
    if (cameras.empty())
        GTEST_SKIP() << "no V4L2 capture device on this machine (/dev/video*)";
    auto device = openV4l2Device(cameras[0].path);
    ASSERT_TRUE(device);
    Held<V4l2Camera> camera(std::move(device));
    AM_MEDIA_TYPE* type = nullptr;
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(camera->GetPin(0)->QueryInterface(IID_IAMStreamConfig, config.out()), S_OK);
    const HRESULT hr = config->GetFormat(&type);
    // A device whose first format is neither YUYV nor BGR24 makes the test skip rather than fail.
    if (hr == VFW_E_INVALIDMEDIATYPE)
        GTEST_SKIP() << "the first camera delivers neither YUYV nor BGR24";
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(hasValidFormat(*type));
    DeleteMediaType(type);
}

} // namespace
