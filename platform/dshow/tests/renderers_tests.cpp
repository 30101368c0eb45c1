/*
 * Tests the stock video and audio renderers through real graphs and through their static helpers.
 * The video window test builds a graph from a virtual camera set to 320 x 240 YUY2 and lets the
 * capture graph builder add the default renderer. It then checks where IVideoWindow places the
 * picture in an owner window, and that nothing is drawn until the window is made visible.
 * pictureOf is checked on 2 x 2 frames of each subtype. The audio tests send a virtual microphone
 * into the audio renderer with its output redirected to a WAV file, measure the peak that the
 * volume set through IBasicAudio leaves, and check how outputVolume packs volume and balance into
 * one word.
 */
#include "audio/output.h"
#include "com/creation.h"
#include "dshow/classes.h"
#include "dshow/devices/virtual_camera.h"
#include "dshow/renderers/audio_renderer.h"
#include "dshow/renderers/video_renderer.h"
#include "test_filters.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace zv::dshow;
using namespace std::chrono_literals;

namespace {

// Creates a virtual camera and sets its capture pin to 320 x 240 YUY2 before anything is
// connected. A failure is recorded as a test failure, but the camera is still returned.
ComPtr<IBaseFilter> camera320() {
    ComPtr<IBaseFilter> camera;
    EXPECT_EQ(createFilter<VirtualCamera>(IID_IBaseFilter, camera.out()), S_OK);
    EXPECT_EQ(zv::dshow::testing::setCaptureFormat(camera.get(), MEDIASUBTYPE_YUY2, 320, 240), S_OK);
    return camera;
}

TEST(VideoRenderer, DrawsIntoItsPlaceInTheOwnerWindow) {
    zv::dshow::testing::CaptureGraph g;
    auto camera = camera320();
    ASSERT_EQ(g.graph->AddFilter(camera.get(), u"camera"), S_OK);
    // No sink: the builder adds the default video renderer.
    ASSERT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_Video, camera.get(), nullptr, nullptr), S_OK);
    ComPtr<IVideoWindow> window;
    // The interface is queried from the graph, which reaches the renderer that the builder added.
    ASSERT_EQ(g.graph.query(IID_IVideoWindow, window), S_OK);

    zv::gdi::HWND owner = zv::gdi::CreateWindowHandle(400, 300);
    // The same handle serves as both the owner window and the message drain.
    const auto handle = reinterpret_cast<OAHWND>(owner);
    EXPECT_EQ(window->put_Owner(handle), S_OK);
    EXPECT_EQ(window->put_MessageDrain(handle), S_OK);
    EXPECT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), S_OK);
    // The picture is placed at x 40 to 199 and y 30 to 149 of the 400 x 300 owner; the scan below
    // uses exactly those bounds.
    EXPECT_EQ(window->SetWindowPosition(40, 30, 160, 120), S_OK);
    // With AutoShow off, Run does not show the window, and the all-zero check after the first
    // sleep relies on that.
    EXPECT_EQ(window->put_AutoShow(OAFALSE), S_OK);
    // A negative width is rejected. GetWindowPosition still reports a width of 160 afterwards, so
    // the rejected call changed nothing.
    EXPECT_EQ(window->SetWindowPosition(0, 0, -1, 10), E_INVALIDARG);

    ASSERT_EQ(g.control->Run(), S_OK);
    std::this_thread::sleep_for(200ms);
    // Not visible yet: nothing drawn.
    for (std::uint32_t pixel : zv::gdi::ReadSurface(owner).pixels)
        ASSERT_EQ(pixel, 0u);
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    std::this_thread::sleep_for(200ms);
    g.control->Stop();

    const auto surface = zv::gdi::ReadSurface(owner);
    int lit = 0;
    for (int y = 30; y < 150; ++y)
        for (int x = 40; x < 200; ++x)
            lit += surface.at(x, y) != 0;
    // More than 9,600 of the 19,200 pixels in the rectangle must be nonzero.
    EXPECT_GT(lit, 160 * 120 / 2);
    // The pixel just above and to the left of the rectangle, and the one just below and to the
    // right, stay zero.
    EXPECT_EQ(surface.at(39, 29), 0u);
    EXPECT_EQ(surface.at(200, 150), 0u);
    LONG left, top, width, height, visible;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    OAHWND got = 0;
    EXPECT_EQ(window->get_Owner(&got), S_OK);
    EXPECT_EQ(got, handle);
    zv::gdi::DestroyWindowHandle(owner);
}

TEST(VideoRenderer, PicturesOfEachSubtype) {
    // 2 x 2 frames: top row white, bottom row black.
    const BYTE yuy2[] = {235, 128, 235, 128, 16, 128, 16, 128};
    // Each RGB24 row holds 2 x 3 = 6 bytes padded to 8. Rows are stored bottom-up, so the first 8
    // bytes are the black bottom row.
    const BYTE rgb24[] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0}; // bottom-up, padded
    // RGB32 rows are 8 bytes with no padding, and they are also stored bottom-up.
    const BYTE rgb32[] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0};
    const struct {
        GUID subtype;
        const BYTE* data;
        LONG length;
    } cases[] = {
        {MEDIASUBTYPE_YUY2, yuy2, 8}, {MEDIASUBTYPE_RGB24, rgb24, 16}, {MEDIASUBTYPE_RGB32, rgb32, 16}};
    for (const auto& c : cases) {
        const CMediaType type = videoMediaType(c.subtype, 2, 2, 400'000);
        const auto picture = pictureOf(type, c.data, c.length);
        ASSERT_EQ(picture.pixels.size(), 4u);
        // at(x, y) counts y from the top, whatever row order the subtype stores. (1, 0) is the top
        // right pixel, which is white, and (0, 1) is the bottom left, which is black.
        EXPECT_EQ(picture.at(1, 0), 0xFFFFFFu);
        EXPECT_EQ(picture.at(0, 1), 0u);
        EXPECT_TRUE(pictureOf(type, c.data, c.length - 1).pixels.empty()); // short: nothing
    }
}

TEST(AudioRenderer, PlaysPcmAtTheVolumeSet) {
    const auto wav =
        std::filesystem::temp_directory_path() / ("zv_render_" + std::to_string(::getpid()) + ".wav");
    // Audio output goes to a WAV file at this path. The backend is reset to the empty string after
    // the graph stops and before the file is read.
    zv::audio::setOutputBackend("wav:" + wav.string());
    zv::dshow::testing::CaptureGraph g;
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(createFilter<VirtualMicrophone>(IID_IBaseFilter, microphone.out()), S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_AudioRender, nullptr, IID_IBaseFilter, renderer.out()), S_OK);
    g.graph->AddFilter(microphone.get(), u"microphone");
    g.graph->AddFilter(renderer.get(), u"audio renderer");
    ASSERT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_Audio, microphone.get(), nullptr, renderer.get()),
              S_OK);

    ComPtr<IBasicAudio> basic;
    ASSERT_EQ(g.graph.query(IID_IBasicAudio, basic), S_OK);
    // Volume runs from -10000 to 0 and balance from -10000 to 10000; one step past either end is
    // rejected.
    EXPECT_EQ(basic->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(basic->put_Balance(10001), E_INVALIDARG);
    // -600 hundredths of a decibel is -6 dB, an amplitude factor of 10^(-600/2000), about 0.501,
    // which is the factor the peak check uses.
    EXPECT_EQ(basic->put_Volume(-600), S_OK); // half the amplitude, near enough
    LONG volume = 0;
    EXPECT_EQ(basic->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -600);

    ASSERT_EQ(g.control->Run(), S_OK);
    std::this_thread::sleep_for(350ms);
    g.control->Stop();
    zv::audio::setOutputBackend("");

    std::ifstream in(wav, std::ios::binary);
    std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    // The file must hold at least a 44-byte header plus 4410 two-byte samples, so the 350 ms run
    // must have produced output.
    ASSERT_GT(file.size(), 44u + 4410 * 2);
    std::int16_t peak = 0;
    // Reads everything after the 44-byte header as 16-bit samples in host byte order and keeps the
    // largest positive value.
    for (std::size_t i = 44; i + 1 < file.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, &file[i], 2);
        peak = std::max<std::int16_t>(peak, sample);
    }
    // The tone's peak of 6000 at -6 dB.
    EXPECT_NEAR(peak, 6000 * 0.501, 60);
    std::filesystem::remove(wav);
}

TEST(AudioRenderer, VolumeAndBalanceAsOutputWords) {
    // The word holds two 16-bit levels, each 0xFFFF at full volume. The low half follows the left
    // channel and the high half the right, as balance 10000 lowering only the low half shows.
    EXPECT_EQ(AudioRenderer::outputVolume(0, 0), 0xFFFFFFFFu);
    // -2000 is -20 dB, a tenth of 0xFFFF: 6553.5 rounds to 6554, which is 0x199A, in both halves.
    EXPECT_EQ(AudioRenderer::outputVolume(-2000, 0), 0x199A199Au);
    EXPECT_EQ(AudioRenderer::outputVolume(0, 10000), 0xFFFF0001u); // left down by 100 dB
    EXPECT_EQ(AudioRenderer::outputVolume(0, -2000), 0x199AFFFFu);
    // -10000, which is -100 dB, leaves 1 rather than 0 in each half, the same level that balance
    // 10000 gives the left channel.
    EXPECT_EQ(AudioRenderer::outputVolume(-10000, 0), 0x00010001u);
}

} // namespace
