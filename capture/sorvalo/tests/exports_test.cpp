// The exported interface through libsorvalo.so, against Mavisto on its virtual camera.
#include "gdi/picture.h"
#include "gdi/window.h"
#include "sorvalo/sorvalo.h"
#include "testing/exported_names.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// HRESULT values written as the signed ints that the exported functions return; the cast wraps
// each unsigned literal above INT_MAX into a negative int so EXPECT_EQ compares like with like.
constexpr int E_INVALIDARG_ = static_cast<int>(0x80070057);
constexpr int E_NOTIMPL_ = static_cast<int>(0x80004001);
constexpr int E_FAIL_ = static_cast<int>(0x80004005);
constexpr int E_UNEXPECTED_ = static_cast<int>(0x8000FFFF);
constexpr int VFW_E_NOT_CONNECTED_ = static_cast<int>(0x80040209);
// Format codes as DXSetVideoPara takes them and as DXGetFrameBuffer reports them in Frame::format.
constexpr int kRgb24 = 0, kYuy2 = 2;

// Reads the whole file as bytes. A path that cannot be opened gives an empty vector, because the
// iterator over a failed stream already equals the end iterator.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One frame as DXGetFrameBuffer copies it.
struct Frame {
    // format stays -1 and the sizes stay 0 until grab fills them from DXGetFrameBuffer.
    std::vector<std::uint8_t> bytes;
    int format = -1, width = 0, height = 0, stride = 0;

    // Luma of a YUY2 frame, or the green byte of an RGB24 one, at a picture point.
    int brightness(int x, int y) const {
        // YUY2 rows are top-down with two bytes per pixel and luma at the even byte. RGB24 rows
        // are bottom-up, so picture line y is memory row height-1-y: at height 576, y 0 reads row
        // 575. The +1 picks the middle byte of the B, G, R triple.
        if (format == kYuy2)
            return bytes[static_cast<std::size_t>(y) * stride + x * 2];
        return bytes[static_cast<std::size_t>(height - 1 - y) * stride + x * 3 + 1];
    }
    // Whether most of a line's span (in fractions of the picture) is light: the bright triangle
    // of the test pattern (its bar is narrow).
    bool light(double left, double right, double y) const {
        // Samples one picture line, y*height, from left*width up to right*width and counts pixels
        // brighter than 110. At width 720, 0.6 to 0.7 gives x 432 to 503, 72 samples, so at least
        // 51 must be bright (51*10 > 504). An empty span is never light.
        int bright = 0, all = 0;
        for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x, ++all)
            bright += brightness(x, static_cast<int>(y * height)) > 110;
        return bright * 10 > all * 7;
    }
    // The mirror of light: true when under 30% of the samples are bright. A span can be neither
    // light nor dark, and an empty span is never dark.
    bool dark(double left, double right, double y) const {
        int bright = 0, all = 0;
        for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x, ++all)
            bright += brightness(x, static_cast<int>(y * height)) > 110;
        return bright * 10 < all * 3;
    }
};

// Every test starts with an initialized library, device 0 opened but not yet run, and a fresh
// temporary directory. TearDown uninitializes the library and deletes the directory.
class Sorvalo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DXInitialize(), 0);
        device = DXOpenDevice(0, nullptr);
        ASSERT_NE(device, nullptr);
        // The process id in the name keeps test processes that run at the same time from sharing
        // files.
        directory = fs::temp_directory_path() / ("sorvalo-exports-" + std::to_string(::getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override {
        DXUninitialize();
        fs::remove_all(directory);
    }
    // Parameters must be set before DXDeviceRun. The frame rate is 25 and 0x10 is passed through
    // unchanged.
    void run(int colour, int width, int height) {
        ASSERT_EQ(DXSetVideoPara(device, 0x10, colour, width, height, 25.0f), 0);
        ASSERT_EQ(DXDeviceRun(device), 0);
    }
    // Two calls: the first, with no buffer, only asks for the size; it returns E_INVALIDARG_ and
    // writes the size it needs. The second fills the buffer and the sizes. The vector is trimmed
    // to the size the second call wrote. EXPECT is used instead of ASSERT because ASSERT_* macros
    // can only be used in functions that return void.
    Frame grab() {
        Frame frame;
        uint32_t size = 0;
        EXPECT_EQ(DXGetFrameBuffer(device, nullptr, 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr),
                  E_INVALIDARG_);
        frame.bytes.resize(size);
        EXPECT_EQ(DXGetFrameBuffer(device, frame.bytes.data(), size, &size, &frame.format, &frame.width,
                                   &frame.height, &frame.stride, nullptr),
                  0);
        frame.bytes.resize(size);
        return frame;
    }
    std::string path(const char* name) const { return (directory / name).string(); }

    DXDevice device = nullptr;
    fs::path directory;
};

} // namespace

// The library's export table must equal this set exactly, with nothing extra and nothing missing.
// The audio and OSD callback setters are exported but answer E_NOTIMPL_ even with null arguments,
// and this test calls them without DXInitialize.
TEST(SorvaloLibrary, ExportsExactlyTheEighteenFunctions) {
    const std::set<std::string> expected{"DXGetFrameBuffer",
                                         "DXSaveBMPFile",
                                         "DXSaveJPGFile",
                                         "DXSnapToBMPFile",
                                         "DXSnapToJPGFile",
                                         "DXSetRawVideoCallback",
                                         "DXStartRawVideoCallback",
                                         "DXStopRawVideoCallback",
                                         "DXSetRawAudioCallback",
                                         "DXSetOSDCallback",
                                         "DXSetOSD",
                                         "DXEnableOSD",
                                         "DXCreateBufferImg",
                                         "DXCreateFileImg",
                                         "DXUpdateImg",
                                         "DXDestroyImg",
                                         "DXFlipVideo",
                                         "DXMirrorVideo"};
    EXPECT_EQ(capture::testing::exportedNames(SORVALO_LIBRARY), expected);
    EXPECT_EQ(DXSetRawAudioCallback(nullptr, nullptr, nullptr), E_NOTIMPL_);
    EXPECT_EQ(DXSetOSDCallback(nullptr, nullptr, nullptr), E_NOTIMPL_);
}

TEST_F(Sorvalo, RegistriesSwitchTasksOnAndOff) {
    // Switching off a flip that was never on, and stopping a callback that was never set, both
    // succeed. OSD calls fail with -1 while no item exists. Index 3 fails for both SetOSD and
    // EnableOSD.
    EXPECT_EQ(DXFlipVideo(device, 0), 0) << "no task to switch off";
    EXPECT_EQ(DXStopRawVideoCallback(device), 0);
    EXPECT_EQ(DXEnableOSD(device, 0, 1), -1) << "no display";
    EXPECT_EQ(DXSetOSD(device, 3, 0, 0, "x", 120, "Arial", 0, 0, 0, 0), -1);
    EXPECT_EQ(DXEnableOSD(device, 3, 1), -1);

    // Before the graph is built the attach fails, and the task stays registered.
    EXPECT_EQ(DXFlipVideo(device, 1), VFW_E_NOT_CONNECTED_);
    // SetOSD before the device runs still returns 0, while DXFlipVideo in the same state returns
    // VFW_E_NOT_CONNECTED_.
    EXPECT_EQ(DXSetOSD(device, 0, 0, 0, "x", 120, "Arial", 0, 0, 0, 0), 0)
        << "an attach failure is not reported";
    EXPECT_EQ(DXEnableOSD(device, 0, 1), 0);

    // These checks fix the test pattern's unchanged orientation: light at the top right, dark at
    // the left near the bottom and the middle. The flip and mirror checks below compare against
    // them.
    run(kYuy2, 720, 576);
    const Frame plain = grab();
    ASSERT_TRUE(plain.light(0.6, 0.7, 0.1)) << "the test pattern's bright triangle is at the top right";
    ASSERT_TRUE(plain.dark(0.1, 0.2, 0.9));
    ASSERT_TRUE(plain.dark(0.1, 0.2, 0.5));

    EXPECT_EQ(DXFlipVideo(device, 1), 0);
    EXPECT_EQ(DXFlipVideo(device, 1), 0);
    const Frame flipped = grab();
    EXPECT_TRUE(flipped.dark(0.6, 0.7, 0.1)) << "turned once, not twice";
    EXPECT_TRUE(flipped.light(0.6, 0.7, 0.9));
    EXPECT_EQ(DXFlipVideo(device, 0), 0);
    EXPECT_TRUE(grab().light(0.6, 0.7, 0.1));

    // Mirrored, the light area moves from the right to the left half at mid height.
    EXPECT_EQ(DXMirrorVideo(device, 1), 0);
    EXPECT_TRUE(grab().light(0.1, 0.2, 0.5));
    EXPECT_EQ(DXMirrorVideo(device, 0), 0);

    // Clearing one item keeps the display while another remains.
    ASSERT_EQ(DXSetOSD(device, 2, 0, 0, "/nonexistent.bmp", 0, nullptr, 0, 0, 0, 0), 0);
    // A null text clears slot 0. Slot 2 still holds an item, so the display remains and slot 2 can
    // be enabled, while slot 0 cannot.
    EXPECT_EQ(DXSetOSD(device, 0, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(DXEnableOSD(device, 2, 1), 0);
    EXPECT_EQ(DXEnableOSD(device, 0, 1), -1) << "the cleared slot";
    EXPECT_EQ(DXSetOSD(device, 1, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0), 0) << "clearing what was never set";
    EXPECT_EQ(DXSetOSD(device, 2, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(DXEnableOSD(device, 2, 1), -1) << "the last item cleared: no display";
}

TEST_F(Sorvalo, FlipBeforeTheDisplayKeepsItUpright) {
    run(kYuy2, 720, 576);
    const auto boxAtTop = [&] {
        const Frame frame = grab();
        int top = 0, bottom = 0;
        for (int x = 300; x < 320; ++x) {
            top += frame.brightness(x, 2) == 16;
            bottom += frame.brightness(x, 573) == 16;
        }
        return std::pair{top > 15, bottom > 15};
    };
    const auto showText = [&] {
        ASSERT_EQ(DXSetOSD(device, 0, 300, 0, "WWWWWWWW", 200, "Arial", 0xFFFFFF, 0, 0, 0), 0);
        ASSERT_EQ(DXEnableOSD(device, 0, 1), 0);
    };
    // Clears both the text and the flip, so the second half starts from the same state as the
    // first.
    const auto clearAll = [&] {
        ASSERT_EQ(DXSetOSD(device, 0, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0), 0);
        ASSERT_EQ(DXFlipVideo(device, 0), 0);
    };
    // The order decides the result: flip then text draws the text after the turn, so it stays at
    // the top. Text then flip turns the drawn text with the picture and moves it to the bottom.
    ASSERT_EQ(DXFlipVideo(device, 1), 0);
    showText();
    EXPECT_EQ(boxAtTop(), std::pair(true, false)) << "drawn after the flip";
    clearAll();

    showText();
    ASSERT_EQ(DXFlipVideo(device, 1), 0);
    EXPECT_EQ(boxAtTop(), std::pair(false, true)) << "turned with the picture";
    clearAll();
}

TEST_F(Sorvalo, DisplayShowsTextInStudioRange) {
    run(kYuy2, 720, 576);
    ASSERT_EQ(DXSetOSD(device, 0, 200, 300, "WWWW", 240, "Arial", 0xFFFFFF, 0, 0, 0), 0);
    // Collects every luma in a 40 x 20 block that starts at the item's origin (200, 300). Because
    // std::set is ordered, begin and rbegin give the lowest and highest values seen.
    const auto lumas = [&] {
        const Frame frame = grab();
        std::set<int> seen;
        for (int y = 300; y < 320; ++y)
            for (int x = 200; x < 240; ++x)
                seen.insert(frame.brightness(x, y));
        return seen;
    };
    EXPECT_FALSE(lumas().count(16)) << "set but not enabled";
    ASSERT_EQ(DXEnableOSD(device, 0, 1), 0);
    const auto shown = lumas();
    // White text on black must reach luma 235 and 16 exactly and go no further, so every value
    // lies within the 16 to 235 studio range.
    EXPECT_TRUE(shown.count(16));
    EXPECT_TRUE(shown.count(235));
    EXPECT_EQ(*shown.begin(), 16);
    EXPECT_EQ(*shown.rbegin(), 235);
}

namespace {

// The counters are atomic because the test reads them while frames may still be arriving. blackOut
// is a plain bool and is set before the callback is registered.
struct RawCounter {
    std::atomic<int> calls{0};
    std::atomic<int> width{0}, stride{0}, format{-1};
    bool blackOut = false;
    // Matches the raw video callback's signature; user carries the RawCounter back. With blackOut
    // set it zeroes stride*height bytes in place, and calls is counted last, after the other
    // fields are stored.
    static void onFrame(std::uint8_t* pixels, int format, int width, int height, int stride, void* user) {
        auto* self = static_cast<RawCounter*>(user);
        self->width = width;
        self->stride = stride;
        self->format = format;
        if (self->blackOut)
            std::memset(pixels, 0, static_cast<std::size_t>(stride) * height);
        ++self->calls;
    }
};

} // namespace

TEST_F(Sorvalo, RawFramesUntilTheCallbackIsStopped) {
    // RGB24 at width 352 has rows of 352*3 = 1056 bytes, already a multiple of 4, so the expected
    // stride is 1056.
    run(kRgb24, 352, 240);
    RawCounter counter;
    counter.blackOut = true;
    ASSERT_EQ(DXSetRawVideoCallback(device, &RawCounter::onFrame, &counter), 0);
    // The callback writes its zeros before DXGetFrameBuffer copies the frame, so every copied byte
    // is 0.
    const Frame black = grab();
    EXPECT_GT(counter.calls, 0);
    EXPECT_EQ(counter.format, kRgb24);
    EXPECT_EQ(counter.width, 352);
    EXPECT_EQ(counter.stride, 1056);
    EXPECT_EQ(std::count(black.bytes.begin(), black.bytes.end(), 0), static_cast<long>(black.bytes.size()))
        << "the tasks after it see what it wrote";

    ASSERT_EQ(DXStopRawVideoCallback(device), 0);
    // 200 ms is about five frames at 25 per second; the count must not move in that time once the
    // callback is stopped.
    const int stopped = counter.calls;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(counter.calls, stopped);
    EXPECT_EQ(DXStartRawVideoCallback(device, &RawCounter::onFrame, &counter), 0);
    // The null registration is made before counter, a local, goes out of scope.
    EXPECT_EQ(DXSetRawVideoCallback(device, nullptr, nullptr), 0);
}

TEST_F(Sorvalo, SnapshotsNeedARunningDevice) {
    uint32_t size = 0;
    // Device opened but not run: -3. The same code comes back for snapshots while paused, and no
    // file is created.
    EXPECT_EQ(DXGetFrameBuffer(device, nullptr, 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr), -3);
    ASSERT_EQ(DXDevicePause(device), 0);
    EXPECT_EQ(DXSnapToBMPFile(device, path("paused.bmp").c_str(), nullptr), -3);
    EXPECT_EQ(DXSnapToJPGFile(device, path("paused.jpg").c_str(), 80, nullptr), -3);
    EXPECT_FALSE(fs::exists(path("paused.bmp")));
    EXPECT_FALSE(fs::exists(path("paused.jpg")));
    int unused = 0;
    // A handle the library never issued (the address of a local int) gives -2. After
    // DXUninitialize even the real handle gives -1; TearDown then calls DXUninitialize again.
    EXPECT_EQ(DXSnapToBMPFile(&unused, path("unknown.bmp").c_str(), nullptr), -2) << "Mavisto's code";
    DXUninitialize();
    EXPECT_EQ(DXSnapToBMPFile(device, path("closed.bmp").c_str(), nullptr), -1);
}

TEST_F(Sorvalo, YuyvFramesSizesCropsAndBmpFiles) {
    run(kYuy2, 720, 576);
    uint32_t size = 0;
    int format = -1, width = 0, height = 0, stride = 0;
    // A crop larger than the frame on every side.
    DXRect crop{-10, -10, 100000, 100000};
    ASSERT_EQ(DXGetFrameBuffer(device, nullptr, 0, &size, &format, &width, &height, &stride, &crop),
              E_INVALIDARG_);
    // A size query reports the whole frame's size, 720*576*2 = 829440 bytes, and stride 1440 =
    // 720*2, and does not clamp the crop.
    EXPECT_EQ(size, 720u * 576 * 2);
    EXPECT_EQ(format, kYuy2);
    EXPECT_EQ(stride, 1440);
    EXPECT_EQ(crop.left, -10) << "a size query leaves the crop alone";

    std::vector<std::uint8_t> buffer(size);
    ASSERT_EQ(DXGetFrameBuffer(device, buffer.data(), size, &size, &format, &width, &height, &stride, &crop),
              0);
    // The fill call clamps the crop to the frame, from 0, 0 to 720, 576.
    EXPECT_EQ(crop.left, 0);
    EXPECT_EQ(crop.top, 0);
    EXPECT_EQ(crop.right, 720);
    EXPECT_EQ(crop.bottom, 576);

    DXRect small{10, 10, 20, 20};
    // A 10 x 10 YUY2 crop needs 10*10*2 = 200 bytes; this buffer holds 199. The call is refused,
    // reports 200, and writes none of the buffer, so every byte is still 0xEE.
    std::vector<std::uint8_t> tight(10 * 10 * 2 - 1, 0xEE);
    EXPECT_EQ(DXGetFrameBuffer(device, tight.data(), static_cast<uint32_t>(tight.size()), &size, nullptr,
                               nullptr, nullptr, nullptr, &small),
              E_INVALIDARG_);
    EXPECT_EQ(size, 200u);
    EXPECT_EQ(std::count(tight.begin(), tight.end(), 0xEE), static_cast<long>(tight.size()));

    ASSERT_EQ(DXSnapToBMPFile(device, path("pal.bmp").c_str(), nullptr), 0);
    // A YUY2 snapshot is saved as 24-bit BMP: 720*3 = 2160 is a multiple of 4, so there is no row
    // padding and the file is 1244160 + 54 header bytes.
    EXPECT_EQ(fs::file_size(path("pal.bmp")), 720u * 576 * 3 + 54);
    // Into a directory that does not exist, the BMP path returns -2 while the JPEG path returns
    // E_FAIL_.
    EXPECT_EQ(DXSnapToBMPFile(device, path("missing/pal.bmp").c_str(), nullptr), -2);
    EXPECT_EQ(DXSnapToJPGFile(device, path("missing/pal.jpg").c_str(), 80, nullptr), E_FAIL_);
}

TEST_F(Sorvalo, Rgb24FramesAsBmpAndJpegFiles) {
    run(kRgb24, 352, 240);
    const Frame frame = grab();
    ASSERT_EQ(frame.stride, 1056);
    ASSERT_EQ(DXSaveBMPFile(path("a.bmp").c_str(), frame.bytes.data(),
                            static_cast<uint32_t>(frame.bytes.size()), frame.format, frame.width,
                            frame.height, frame.stride),
              0);
    const auto file = readFile(path("a.bmp"));
    // RGB24 rows of 1056 bytes are already 4-aligned and bottom-up as BMP stores them, so the file
    // is the 54-byte header followed by the frame bytes unchanged.
    ASSERT_EQ(file.size(), 54u + frame.bytes.size());
    EXPECT_TRUE(std::equal(frame.bytes.begin(), frame.bytes.end(), file.begin() + 54)) << "byte for byte";
    EXPECT_EQ(DXSaveBMPFile(path("b.bmp").c_str(), nullptr, 10, 0, 1, 1, 3), -1);

    // A snapshot through the JPEG path is the test pattern again.
    ASSERT_EQ(DXSnapToJPGFile(device, path("a.jpg").c_str(), 90, nullptr), 0);
    const auto decoded = zv::gdi::DecodeJpeg(readFile(path("a.jpg")));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width(), 352);
    ASSERT_EQ(decoded->height(), 240);
    int close = 0;
    // The decoded picture is top-down and holds red in the low byte, so picture line y is compared
    // with memory row 239-y and the decoded red with bgr[2]. Each channel must be within 40. More
    // than 76032 of the 84480 pixels (90%) must match.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 352; ++x) {
            const std::uint8_t* bgr = frame.bytes.data() + static_cast<std::size_t>(239 - y) * 1056 + x * 3;
            const auto pixel = decoded->pixel(x, y);
            close += std::abs(static_cast<int>(pixel & 0xFF) - bgr[2]) < 40 &&
                     std::abs(static_cast<int>(pixel >> 8 & 0xFF) - bgr[1]) < 40 &&
                     std::abs(static_cast<int>(pixel >> 16 & 0xFF) - bgr[0]) < 40;
        }
    EXPECT_GT(close, 352 * 240 * 9 / 10) << "all but the moving bar and the frame number";
}

TEST_F(Sorvalo, ImagesDrawnIntoWindows) {
    // RGB24 5 x 2, bottom-up: the top line's last pixel is red.
    std::vector<std::uint8_t> rgb(5 * 3 * 2, 0);
    // Bottom-up, the top line is the second memory row at offset 15; pixel 4 starts at byte 12,
    // and byte 2 of a B, G, R triple is red.
    rgb[15 + 12 + 2] = 255;
    // error starts at 1, so the 0 checked below shows the call wrote it.
    int error = 1;
    DXImage image = DXCreateBufferImg(rgb.data(), 30, kRgb24, 5, 2, &error);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(error, 0);
    zv::gdi::HWND window = zv::gdi::CreateWindowHandle(10, 4);
    ASSERT_EQ(DXUpdateImg(image, window, nullptr), 0);
    const auto surface = zv::gdi::ReadSurface(window);
    EXPECT_EQ(surface.at(9, 0), 0xFF0000u) << "stretched over the whole client area";
    EXPECT_EQ(surface.at(8, 1), 0xFF0000u);
    EXPECT_EQ(surface.at(9, 2), 0u);

    // With no data a handle is still returned, error is -1, and drawing it returns 0. A file that
    // cannot be read sets E_UNEXPECTED_, and drawing that image returns E_FAIL_.
    DXImage bad = DXCreateBufferImg(nullptr, 30, kRgb24, 5, 2, &error);
    ASSERT_NE(bad, nullptr) << "made and listed whatever the code";
    EXPECT_EQ(error, -1);
    EXPECT_EQ(DXUpdateImg(bad, window, nullptr), 0);
    DXImage missing = DXCreateFileImg(path("none.jpg").c_str(), &error);
    EXPECT_EQ(error, E_UNEXPECTED_);
    EXPECT_EQ(DXUpdateImg(missing, window, nullptr), E_FAIL_);

    // Each handle is destroyed once with 0; after that, both destroying and drawing it return -1.
    // The window is destroyed only after all three images.
    for (DXImage made : {image, bad, missing}) {
        EXPECT_EQ(DXDestroyImg(made), 0);
        EXPECT_EQ(DXDestroyImg(made), -1) << "destroyed twice";
        EXPECT_EQ(DXUpdateImg(made, window, nullptr), -1);
    }
    zv::gdi::DestroyWindowHandle(window);
}
