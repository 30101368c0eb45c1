// A device's four graphs through the exports on the virtual camera: the streaming state machine,
// preview into a window, freezing, sound, volume and recording to an AVI file.
#include "com/object.h"
#include "gdi/window.h"
#include "mavisto/isp_task.h"
#include "mavisto/mavisto.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zv::gdi::Surface;

using zv::com::HRESULT;
// Spelled as int so the comparisons below match the int results of the exports.
constexpr int VFW_E_NOT_CONNECTED_ = static_cast<int>(0x80040209);
constexpr int VFW_E_WRONG_STATE_ = static_cast<int>(0x80040227);
constexpr int E_INVALIDARG_ = static_cast<int>(0x80070057);

// Polls every 10 ms; the condition is checked at least once, a true result returns at once, and
// after the limit false is returned without a final check.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A call that hangs ends the test program at once rather than at the suite's time limit.
void withinSeconds(const char* what, const std::function<void()>& call) {
    // The flag is shared through a shared_ptr so it outlives this frame; a hung call still uses
    // the caller's locals captured by reference, so the process ends with _Exit instead of
    // returning and running their destructors.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done, call] {
        call();
        *done = true;
    }).detach();
    if (!waitFor([&] { return done->load(); }, 10000ms)) {
        std::fprintf(stderr, "%s hangs\n", what);
        std::_Exit(1);
    }
}

// Runs a shell command and returns its standard output, or an empty string when popen fails.
std::string run(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

// A surface whose pixels are all zero counts as showing nothing yet.
bool hasPicture(const Surface& surface) {
    for (auto pixel : surface.pixels)
        if (pixel != 0)
            return true;
    return false;
}

// Counts its calls and keeps a copy of the last frame; Process can be made to fail.
class CountingTask final : public zv::com::ComObject<mavisto::IispTask> {
public:
    HRESULT SetMediaType(const zv::dshow::AM_MEDIA_TYPE* type) noexcept override {
        ++mediaTypes;
        if (type && type->formattype == zv::dshow::FORMAT_VideoInfo)
            width = reinterpret_cast<const zv::dshow::VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth;
        return 0;
    }
    // The comma expression counts the call and returns 0.
    HRESULT Start() noexcept override { return ++starts, 0; }
    HRESULT Process(zv::dshow::IMediaSample* sample) noexcept override {
        zv::dshow::BYTE* data = nullptr;
        sample->GetPointer(&data);
        {
            std::lock_guard lock(frameLock);
            lastFrame.assign(data, data + sample->GetActualDataLength());
        }
        ++frames;
        // 0x80004005 is E_FAIL.
        return failProcess ? static_cast<HRESULT>(0x80004005) : 0;
    }
    HRESULT Stop() noexcept override { return ++stops, 0; }

    std::vector<uint8_t> LastFrame() {
        std::lock_guard lock(frameLock);
        return lastFrame;
    }

    std::atomic<int> mediaTypes{0}, starts{0}, frames{0}, stops{0}, width{0};
    std::atomic<bool> failProcess{false};

private:
    std::mutex frameLock;
    std::vector<uint8_t> lastFrame;

    void* interfaceFor(const zv::com::IID& iid) override {
        // Answers only IID_IispTask; every other interface is refused.
        return iid == mavisto::IID_IispTask ? static_cast<mavisto::IispTask*>(this) : nullptr;
    }
};

class Device : public ::testing::Test {
protected:
    // Devices 0 and 1 open at 320 by 240; the temporary folder carries the process id, so parallel
    // runs of the program keep their files apart.
    void SetUp() override {
        ASSERT_EQ(DXInitialize(), 0);
        device = DXOpenDevice(0, nullptr);
        videoOnly = DXOpenDevice(1, nullptr);
        for (DXDevice d : {device, videoOnly})
            ASSERT_EQ(DXSetVideoPara(d, 0x10, 2, 320, 240, 25.0f), 0);
        window = zv::gdi::CreateWindowHandle(160, 120);
        directory = fs::temp_directory_path() / ("mavisto-streaming-" + std::to_string(::getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override {
        DXUninitialize();
        zv::gdi::DestroyWindowHandle(window);
        fs::remove_all(directory);
    }
    int state(DXDevice d) {
        // Stays -1 when the query fails, which the EXPECT reports.
        int current = -1;
        EXPECT_GE(DXGetDeviceState(d, &current), 0);
        return current;
    }
    std::string path(const char* name) { return (directory / name).string(); }
    // A frame already on its way may still arrive; then the picture stands still (a running
    // preview changes every 40 ms, or every few hundred on a loaded machine under a sanitizer).
    Surface expectStill() {
        Surface still;
        EXPECT_TRUE(waitFor(
            [&] {
                still = zv::gdi::ReadSurface(window);
                std::this_thread::sleep_for(500ms);
                return zv::gdi::ReadSurface(window).pixels == still.pixels;
            },
            5000ms));
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(zv::gdi::ReadSurface(window).pixels, still.pixels);
        return still;
    }

    DXDevice device = nullptr;
    DXDevice videoOnly = nullptr;
    zv::gdi::HWND window = nullptr;
    fs::path directory;
};

TEST_F(Device, PartnersNeedARunningCaptureGraph) {
    EXPECT_EQ(state(device), 0);
    // Before the device runs each partner export returns -3.
    EXPECT_EQ(DXStartPreview(device, window, nullptr, 0), -3);
    EXPECT_EQ(DXSetSoundOut(device, 1), -3);
    EXPECT_EQ(DXStartCapture(device, path("a.avi").c_str(), 0, 0, 0, 0), -3);
    EXPECT_EQ(DXEnableMute(device, 1), -3);
    EXPECT_EQ(DXGetAudioVolume(device, nullptr, nullptr), -3) << "the state before the pointer";
    EXPECT_EQ(DXFreezePreview(device, 1), -3);
    EXPECT_EQ(DXFreezeCaputre(device, 0), -3);

    ASSERT_EQ(DXDevicePause(device), 0);
    // DXDevicePause gives state 1 and DXDeviceRun state 2.
    EXPECT_EQ(state(device), 1);
    ASSERT_EQ(DXDeviceRun(device), 0);
    EXPECT_EQ(state(device), 2);
    EXPECT_EQ(DXStopPreview(device), 0) << "no preview to stop";
    EXPECT_EQ(DXStopCapture(device), 0) << "no recording to stop";
    EXPECT_EQ(DXSetAudioDevice(device, nullptr), -3) << "the capture graph runs";

    EXPECT_EQ(DXDeviceRun(videoOnly), 0);
    // The device at index 1 can run, but these two calls return -4 and no file is made.
    EXPECT_EQ(DXStartCapture(videoOnly, path("b.avi").c_str(), 1, 0, 0, 0), -4);
    EXPECT_EQ(DXSetSoundOut(videoOnly, 1), -4);
    EXPECT_EQ(DXDeviceStop(videoOnly), 0);
    EXPECT_FALSE(fs::exists(path("b.avi")));

    EXPECT_EQ(DXDeviceStop(device), 0);
    EXPECT_EQ(state(device), 0);
    EXPECT_EQ(DXStartPreview(device, window, nullptr, 0), -3);
}

TEST_F(Device, TasksSeeEveryFrameFromAttachUntilDetach) {
    auto task = zv::com::ComPtr<CountingTask>::attach(new CountingTask);
    // Attaching fails with VFW_E_NOT_CONNECTED before DXDeviceRun and leaves the task untouched.
    EXPECT_EQ(DXAttachIspTask(device, task.get()), VFW_E_NOT_CONNECTED_) << "before the graph is built";
    EXPECT_EQ(task->mediaTypes + task->starts, 0);

    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXAttachIspTask(device, task.get()), 0);
    // A second attach sends the media type again but does not start the task twice.
    ASSERT_EQ(DXAttachIspTask(device, task.get()), 0);
    EXPECT_EQ(task->mediaTypes, 2);
    EXPECT_EQ(task->starts, 1);
    EXPECT_EQ(task->width, 320);
    task->failProcess = true;
    ASSERT_TRUE(waitFor([&] { return task->frames >= 3; })) << "a failing task still gets the next frames";

    // The list outlives a stop; attaching needs the rebuilt graph.
    ASSERT_EQ(DXDeviceStop(device), 0);
    // Attaching again after a stop fails, but the earlier attachment stays: frames arrive once the
    // device runs again.
    EXPECT_EQ(DXAttachIspTask(device, task.get()), VFW_E_NOT_CONNECTED_);
    const int before = task->frames;
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_TRUE(waitFor([&] { return task->frames > before + 2; }));

    EXPECT_EQ(DXDetachIspTask(device, task.get()), 0);
    // Detaching twice stops the task once, and no frame reaches it afterwards.
    EXPECT_EQ(DXDetachIspTask(device, task.get()), 0);
    EXPECT_EQ(task->stops, 1);
    const int detached = task->frames;
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(task->frames, detached);
    EXPECT_EQ(DXDeviceStop(device), 0);
}

TEST_F(Device, PseudoColourSwitchesOnAndOff) {
    const std::string palette = path("one.pal");
    {
        // One record: every luma level takes its colour.
        const unsigned char bytes[] = {0xCE, 0xFA, 0x00, 0x58, 1, 0, 0, 0, 200, 40, 90, 0};
        FILE* file = std::fopen(palette.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    const auto uniform = [&] {
        const Surface surface = zv::gdi::ReadSurface(window);
        return hasPicture(surface) && std::all_of(surface.pixels.begin(), surface.pixels.end(),
                                                  [&](auto pixel) { return pixel == surface.pixels[0]; });
    };
    EXPECT_EQ(DXEnablePColor(device, palette.c_str(), 1), 0) << "the task exists before the graph runs";
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
    EXPECT_TRUE(waitFor(uniform));
    EXPECT_EQ(DXEnablePColor(device, nullptr, 0), 0);
    EXPECT_TRUE(waitFor([&] { return hasPicture(zv::gdi::ReadSurface(window)) && !uniform(); }));
    // A palette file that cannot be read is refused with E_INVALIDARG.
    EXPECT_EQ(DXEnablePColor(device, path("missing.pal").c_str(), 1), E_INVALIDARG_);
    EXPECT_EQ(DXDeviceStop(device), 0);
}

// A palette that is no regular file, or a huge one, neither stalls the capture thread nor the caller.
TEST_F(Device, PaletteFilesAreNotReadWholeNorFromDevices) {
    auto task = zv::com::ComPtr<CountingTask>::attach(new CountingTask);
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXAttachIspTask(device, task.get()), 0);
    const std::string fifo = path("fifo.pal");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 2^30 records: a sparse file of 4 GiB whose size agrees with its header.
    const std::string huge = path("huge.pal");
    {
        const unsigned char header[] = {0xCE, 0xFA, 0x00, 0x58, 0, 0, 0, 0x40, 200, 40, 90, 0};
        FILE* file = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(header, 1, sizeof header, file);
        std::fclose(file);
        // truncate extends the file without writing, so 8 + 4 x 2^30 bytes exist only as a size.
        ASSERT_EQ(truncate(huge.c_str(), 8 + (off_t{4} << 30)), 0);
    }
    const struct {
        std::string file;
        int expected;
    } cases[] = {{fifo, E_INVALIDARG_}, {"/dev/zero", E_INVALIDARG_}, {huge, 0}};
    for (const auto& c : cases) {
        withinSeconds(c.file.c_str(),
                      [&] { EXPECT_EQ(DXEnablePColor(device, c.file.c_str(), 1), c.expected); });
        const int seen = task->frames;
        // The task must keep receiving frames after each call, so the capture thread did not
        // stall.
        EXPECT_TRUE(waitFor([&] { return task->frames > seen + 2; })) << c.file;
    }
    EXPECT_EQ(DXDeviceStop(device), 0);
}

// RGB24 rows of 350 pixels take 1050 bytes and lie 1052 apart: every deinterlace mode writes them
// there. The test picture's rightmost column is light but for the bottom rows (bottom-up: the first),
// where its pixel pair meets the diagonal edge.
TEST_F(Device, DeinterlacedRgb24RowsKeepTheirPadding) {
    // 350 pixels of 3 bytes are 1050 bytes, rounded up to a multiple of 4 for a stride of 1052; a
    // mode that used 1050 would shift each row by two more bytes and move the right column off the
    // light colour.
    constexpr int Width = 350, Height = 288, Stride = 1052;
    constexpr int Light[3] = {111, 153, 219}; // B, G, R
    ASSERT_EQ(DXSetVideoPara(device, 0x10, 0, Width, Height, 25.0f), 0);
    auto task = zv::com::ComPtr<CountingTask>::attach(new CountingTask);
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXAttachIspTask(device, task.get()), 0);
    for (const int mode : {0, 1, 2, 3}) {
        ASSERT_EQ(DXEnableDeinterlace(device, mode), 0);
        const int seen = task->frames;
        ASSERT_TRUE(waitFor([&] { return task->frames > seen + 4; })) << mode;
        const std::vector<uint8_t> frame = task->LastFrame();
        ASSERT_GE(frame.size(), size_t{Stride} * Height);
        int skewed = 0;
        // Rows 0 and 1 are left out because there the right column meets the edge.
        for (int row = 2; row < Height; ++row) {
            const uint8_t* pixel = frame.data() + row * Stride + (Width - 1) * 3;
            for (int c = 0; c < 3; ++c)
                skewed += std::abs(pixel[c] - Light[c]) > 12;
        }
        EXPECT_EQ(skewed, 0) << "mode " << mode;
    }
    EXPECT_EQ(DXDeviceStop(device), 0);
}

// The callback runs on a streaming thread, so each field is atomic.
struct TapCalls {
    std::atomic<int> calls{0};
    std::atomic<int> nonZeroFirst{0};
    std::atomic<long long> bytes{0};
};

void countEncoded(int32_t zero, uint8_t* data, int32_t length, void* user) {
    auto* tap = static_cast<TapCalls*>(user);
    ++tap->calls;
    // A call counts as bad when its first argument is not zero or when it reports bytes with no
    // data pointer.
    tap->nonZeroFirst += zero != 0 || (length > 0 && !data);
    tap->bytes += length;
}

TEST_F(Device, TheTapHandsOutEncodedSamplesUntilCleared) {
    TapCalls tap;
    ASSERT_EQ(DXSetEncVideoCallback(device, countEncoded, &tap), 0);
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXStartCapture(device, path("tap.avi").c_str(), 0, 0, 0, 0), 0);
    ASSERT_TRUE(waitFor([&] { return tap.calls >= 5; }));
    EXPECT_EQ(tap.nonZeroFirst, 0);
    EXPECT_GT(tap.bytes, 0);

    // Cleared while recording: no more calls, the recording goes on.
    ASSERT_EQ(DXStopEncVideoCallback(device), 0);
    const int cleared = tap.calls;
    const auto size = fs::file_size(path("tap.avi"));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(tap.calls, cleared);
    EXPECT_EQ(DXStopCapture(device), 0);
    // The recording keeps growing after the tap is cleared, so clearing it does not stop the file.
    EXPECT_GT(fs::file_size(path("tap.avi")), size);
    EXPECT_EQ(DXDeviceStop(device), 0);
}

TEST_F(Device, PreviewShowsThePictureAndFreezesIt) {
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
    ASSERT_TRUE(waitFor([&] { return hasPicture(zv::gdi::ReadSurface(window)); }))
        << "the picture reaches the window";

    EXPECT_EQ(DXFreezePreview(device, 1), 0);
    // Freezing a frozen preview succeeds again.
    EXPECT_EQ(DXFreezePreview(device, 1), 0);
    expectStill();

    // The device runs the preview graph again (which may show the frame it held), but its source
    // stays off until it is unfrozen.
    ASSERT_EQ(DXDeviceRun(device), 0);
    // DXDeviceRun ran the preview graph but left its source off, so unfreezing after that returns
    // 0 and the picture stays still.
    EXPECT_EQ(DXFreezePreview(device, 0), 0) << "the graph runs: nothing to do";
    const Surface frozen = expectStill();
    EXPECT_EQ(DXFreezePreview(device, 1), 0);
    EXPECT_EQ(DXFreezePreview(device, 0), 0);
    EXPECT_TRUE(waitFor([&] { return zv::gdi::ReadSurface(window).pixels != frozen.pixels; }));

    // Another place in the window, without a rebuild.
    const DXRect corner{0, 0, 40, 30};
    // Starting a preview that runs again only moves it to the given rectangle.
    EXPECT_EQ(DXStartPreview(device, window, &corner, 0), 0);
    EXPECT_EQ(DXStopPreview(device), 0);
    EXPECT_EQ(DXDeviceStop(device), 0);
}

TEST_F(Device, APausedDeviceHoldsItsPartnersAndRunsThemAgain) {
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
    ASSERT_EQ(DXSetSoundOut(device, 1), 0);
    ASSERT_TRUE(waitFor([&] { return hasPicture(zv::gdi::ReadSurface(window)); }));
    ASSERT_EQ(DXDevicePause(device), 0);
    EXPECT_EQ(state(device), 1);
    const Surface paused = expectStill();
    ASSERT_EQ(DXDeviceRun(device), 0);
    EXPECT_TRUE(waitFor([&] { return zv::gdi::ReadSurface(window).pixels != paused.pixels; }))
        << "the preview moves again";
    uint8_t volume = 0;
    EXPECT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0) << "the sound is still on";

    // Freezing a paused preview changes nothing: it moves again as the device runs.
    ASSERT_EQ(DXDevicePause(device), 0);
    const Surface pausedAgain = expectStill();
    // Freezing while paused is overridden by the next DXDeviceRun.
    EXPECT_EQ(DXFreezePreview(device, 1), 0);
    ASSERT_EQ(DXDeviceRun(device), 0);
    EXPECT_TRUE(waitFor([&] { return zv::gdi::ReadSurface(window).pixels != pausedAgain.pixels; }));
    EXPECT_EQ(DXDeviceStop(device), 0);
}

// A frame on its way into a partner when it freezes or pauses must not keep the device waiting.
TEST_F(Device, FreezingOrPausingAmidAFrameLeavesTheDeviceFree) {
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXSetSoundOut(device, 1), 0);
    ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
    // Sleeps of 0 to 12 ms shift the calls against frame arrival so some land while a frame is
    // inside a partner.
    for (int round = 0; round < 60; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 13));
        withinSeconds("freezing the preview", [&] { EXPECT_EQ(DXFreezePreview(device, 1), 0); });
        withinSeconds("a call that takes the video sinker", [&] { EXPECT_EQ(DXStopCapture(device), 0); });
        EXPECT_EQ(DXFreezePreview(device, 0), 0);
    }
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
        ASSERT_EQ(DXStartCapture(device, path("freeze.avi").c_str(), 1, 0, 0, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * round));
        withinSeconds("freezing", [&] {
            EXPECT_EQ(DXFreezePreview(device, 1), 0);
            EXPECT_EQ(DXFreezeCaputre(device, 1), 0);
        });
        std::this_thread::sleep_for(100ms);
        withinSeconds("stopping the frozen partners", [&] {
            EXPECT_EQ(DXStopPreview(device), 0);
            EXPECT_EQ(DXStopCapture(device), 0);
        });
    }
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * round));
        withinSeconds("pausing the device", [&] { EXPECT_EQ(DXDevicePause(device), 0); });
        std::this_thread::sleep_for(100ms);
        withinSeconds("running it again", [&] { EXPECT_EQ(DXDeviceRun(device), 0); });
        withinSeconds("stopping the preview", [&] { EXPECT_EQ(DXStopPreview(device), 0); });
    }
    withinSeconds("stopping the device", [&] { EXPECT_EQ(DXDeviceStop(device), 0); });
}

TEST_F(Device, VolumeMapsToAttenuationAndMuteKeepsTheLevel) {
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXSetSoundOut(device, 1), 0);
    uint8_t volume = 0;
    // Volume is set and read on a 0 to 100 scale, and a balance pointer may be null on either
    // side.
    ASSERT_EQ(DXSetAudioVolume(device, 100, nullptr), 0);
    ASSERT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0);
    EXPECT_EQ(volume, 100);
    ASSERT_EQ(DXSetAudioVolume(device, 75, nullptr), 0);
    ASSERT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0);
    EXPECT_EQ(volume, 75);
    uint8_t balance = 5;
    ASSERT_EQ(DXSetAudioVolume(device, 75, &balance), 0);
    balance = 0;
    ASSERT_EQ(DXGetAudioVolume(device, &volume, &balance), 0);
    EXPECT_EQ(balance, 5);

    ASSERT_EQ(DXEnableMute(device, 1), 0);
    ASSERT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0);
    // Muting reads back as 0 while keeping 75 as the level to restore.
    EXPECT_EQ(volume, 0) << "silent while muted";
    ASSERT_EQ(DXEnableMute(device, 0), 0);
    ASSERT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0);
    EXPECT_EQ(volume, 75) << "unmuting restores the level last set";

    // A new sound output keeps the level and the mute.
    ASSERT_EQ(DXEnableMute(device, 1), 0);
    // Turning the sound output off and on again keeps both the mute and the level.
    EXPECT_EQ(DXSetSoundOut(device, 0), 0);
    EXPECT_EQ(DXSetSoundOut(device, 1), 0) << "sound starts again";
    ASSERT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0);
    EXPECT_EQ(volume, 0) << "still muted";
    ASSERT_EQ(DXEnableMute(device, 0), 0);
    EXPECT_EQ(DXSetSoundOut(device, 0), 0);
    EXPECT_EQ(DXSetSoundOut(device, 1), 0);
    ASSERT_EQ(DXGetAudioVolume(device, &volume, nullptr), 0);
    EXPECT_EQ(volume, 75);
    EXPECT_EQ(DXDeviceStop(device), 0);
}

TEST_F(Device, RecordingStartsOnceAndRefusesBadPaths) {
    ASSERT_EQ(DXDeviceRun(device), 0);
    // A path of 261 characters is refused with E_INVALIDARG, while a folder that does not exist
    // yields some negative result.
    EXPECT_EQ(DXStartCapture(device, std::string(261, 'a').c_str(), 0, 0, 0, 0), E_INVALIDARG_);
    EXPECT_LT(DXStartCapture(device, "/nonexistent-folder/x.avi", 0, 0, 0, 0), 0)
        << "the file cannot be made";
    ASSERT_EQ(DXStartCapture(device, path("first.avi").c_str(), 0, 0, 0, 0), 0);
    // A second start while recording returns VFW_E_WRONG_STATE and makes no file, as checked after
    // the stop.
    EXPECT_EQ(DXStartCapture(device, path("second.avi").c_str(), 0, 0, 0, 0), VFW_E_WRONG_STATE_);
    // The codec cannot change while a recording runs.
    EXPECT_EQ(DXSetVideoCodec(device, nullptr), -3) << "the recording runs";
    EXPECT_EQ(DXFreezeCaputre(device, 1), 0);
    EXPECT_EQ(DXFreezeCaputre(device, 0), 0);
    ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
    ASSERT_EQ(DXSetSoundOut(device, 1), 0);
    std::this_thread::sleep_for(300ms);

    // Stopping the device stops everything and closes the file.
    EXPECT_EQ(DXDeviceStop(device), 0);
    EXPECT_EQ(state(device), 0);
    EXPECT_EQ(DXStartPreview(device, window, nullptr, 0), -3);
    EXPECT_FALSE(fs::exists(path("second.avi")));
    if (run("command -v ffprobe").empty())
        GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    // ffmpeg decodes the whole file to nothing and echoes only on success, so a file closed by
    // DXDeviceStop must decode cleanly.
    EXPECT_NE(run("ffmpeg -v error -i '" + path("first.avi") + "' -f null - && echo decoded").find("decoded"),
              std::string::npos);
}

TEST_F(Device, RecordsThreeSecondsWithSoundAndDeinterlacing) {
    TapCalls tap;
    ASSERT_EQ(DXDeviceRun(device), 0);
    ASSERT_EQ(DXEnableDeinterlace(device, 1), 0);
    ASSERT_EQ(DXStartPreview(device, window, nullptr, 0), 0);
    ASSERT_EQ(DXStartEncVideoCallback(device, countEncoded, &tap), 0);
    ASSERT_EQ(DXStartCapture(device, path("three.avi").c_str(), 1, 0, 0, 0), 0);
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(DXStopCapture(device), 0);
    EXPECT_TRUE(hasPicture(zv::gdi::ReadSurface(window)));
    EXPECT_EQ(DXDeviceStop(device), 0);

    if (run("command -v ffprobe").empty())
        GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    const std::string file = "'" + path("three.avi") + "'";
    const std::string streams = run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + file);
    EXPECT_NE(streams.find("mpeg4"), std::string::npos) << streams;
    EXPECT_NE(streams.find("adpcm_ima_wav"), std::string::npos) << streams;
    EXPECT_NE(run("ffmpeg -v error -i " + file + " -f null - && echo decoded").find("decoded"),
              std::string::npos);
    // The sound is captured in real time. Video frames a loaded machine drops leave no gap in the
    // re-timed stream, which only gets shorter: every frame encoded is in the file.
    const double soundSeconds =
        std::stod("0" + run("ffmpeg -v error -i " + file + " -map 0:a -f s16le - | wc -c")) / (22050 * 2);
    EXPECT_NEAR(soundSeconds, 3.0, 0.4);
    // ffprobe reports the frame count from the file header; the "0" prefix again covers empty
    // output.
    const int videoFrames = std::stoi(
        "0" + run("ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 " + file));
    // The multiplexer stops first: a frame passing the tap just then may miss the file.
    EXPECT_GE(tap.calls, videoFrames);
    EXPECT_LE(tap.calls, videoFrames + 1);
    EXPECT_GT(videoFrames, 5);
}

} // namespace
