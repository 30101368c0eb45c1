// Preview through DirectDraw: the frame, its overlay and mark on the desktop, lost surfaces and the
// exclusive path.

#include "dsp_fixture.h"
#include "frame_source.h"
#include "preview/display.h"

#include <gtest/gtest.h>

namespace cadrivo {
namespace {

using zv::ddraw::ReadDesktop;

class Preview : public DspFixture {
protected:
    void SetUp() override {
        zv::ddraw::SetDesktopSize(800, 600);
        UseCard("[card]\nfunctions = 1\n");
    }
    void TearDown() override {
        DspFixture::TearDown();
        TheDisplay().Release();
    }
    // The channel at this size and standard, open, with DirectDraw set up.
    CVideoChannel& Channel(int width, int height, std::uint32_t standard) {
        EXPECT_TRUE(TheDisplay().Init(nullptr, standard));
        dsp_->SendInitRecord(0, width, height, standard, false);
        CVideoChannel& channel = *dsp_->Channel(0);
        EXPECT_TRUE(channel.Open());
        return channel;
    }
    static std::uint32_t Luma(std::uint32_t rgb) { return rgb & 0xFF; } // grey pictures only
};

TEST_F(Preview, FramesWithMarkAndOverlayReachTheDestinationRectangle) {
    CVideoChannel& channel = Channel(320, 240, 0);
    FrameSource frames(320, 240);
    frames.Fill(235);
    frames.Deliver(channel); // preview off: nothing drawn
    EXPECT_EQ(ReadDesktop().at(130, 140), 0u);

    const CVideoChannel::Rect rect{100, 100, 420, 340};
    const CVideoChannel::Rect empty{5, 5, 5, 10};
    EXPECT_FALSE(channel.StartPreview(&empty));
    ASSERT_TRUE(channel.StartPreview(&rect));
    EXPECT_TRUE(channel.InsideStream(420, 339));
    EXPECT_FALSE(channel.InsideStream(420, 340));
    EXPECT_FALSE(channel.ShowRecordingStatus(3));
    ASSERT_TRUE(channel.ShowRecordingStatus(0));
    frames.Fill(235);
    frames.Deliver(channel);
    auto desktop = ReadDesktop();
    EXPECT_EQ(desktop.at(130, 140), 0xFFFFFFu);                 // the frame, below the date
    EXPECT_EQ(desktop.at(99, 140), 0u);                         // outside the rectangle
    const std::uint32_t mark = desktop.at(100 + 305, 100 + 15); // 6 × 6 at x width − 20, y 10
    EXPECT_GT(mark >> 16 & 0xFF, 180u);                         // red
    EXPECT_LT(mark & 0xFF, 80u);
    EXPECT_EQ(desktop.at(100 + 306, 100 + 15), 0xFFFFFFu);
    EXPECT_EQ(desktop.at(100 + 305, 100 + 16), 0xFFFFFFu);
    // The date's first glyph ("2" of the year) is drawn at (5, 5) with its dark outline.
    bool dark = false;
    for (int y = 105; y < 129; ++y) {
        for (int x = 105; x < 117; ++x) {
            dark = dark || Luma(desktop.at(x, y)) < 60;
        }
    }
    EXPECT_TRUE(dark);

    channel.EraseRecordingStatus();
    channel.StopPreview();
    EXPECT_FALSE(channel.InsideStream(120, 120));
}

TEST_F(Preview, LostSurfacesAreMadeAgainByTheNextFrame) {
    CVideoChannel& channel = Channel(64, 48, 0);
    FrameSource frames(64, 48);
    const CVideoChannel::Rect rect{0, 0, 64, 48};
    channel.StartPreview(&rect);
    frames.Fill(235);
    frames.Deliver(channel);
    EXPECT_EQ(ReadDesktop().at(30, 40), 0xFFFFFFu);
    zv::ddraw::LoseAllSurfaces();
    frames.Fill(126);
    frames.Deliver(channel); // the surface is dropped, nothing drawn
    EXPECT_EQ(ReadDesktop().at(30, 40), 0xFFFFFFu);
    frames.Fill(126);
    frames.Deliver(channel); // made again
    EXPECT_EQ(Luma(ReadDesktop().at(30, 40)), 128u);

    // Lost again; then the screen alone, while the channel has no surface: the new surface locks, the
    // blit finds the screen lost, and the frame after draws again.
    zv::ddraw::LoseAllSurfaces();
    frames.Deliver(channel);
    zv::ddraw::LoseAllSurfaces();
    frames.Fill(235);
    frames.Deliver(channel);
    EXPECT_EQ(Luma(ReadDesktop().at(30, 40)), 128u);
    frames.Fill(235);
    frames.Deliver(channel);
    EXPECT_EQ(ReadDesktop().at(30, 40), 0xFFFFFFu);
}

TEST_F(Preview, FullSizeOverlayLandsOnEveryOtherLine) {
    CVideoChannel& channel = Channel(64, 48, 1); // 640 × 480
    FrameSource frames(64, 48);
    const CVideoChannel::Rect rect{0, 0, 640, 480};
    channel.StartPreview(&rect);
    channel.PushDate(true, 1);
    channel.PushTime(false, 0);
    frames.DeliverFullSize(channel, 16);
    const auto desktop = ReadDesktop();
    auto inkOnRow = [&](int y) {
        for (int x = 5; x < 125; ++x) {
            if (desktop.at(x, y) != 0) {
                return true;
            }
        }
        return false;
    };
    for (int y = 0; y < 216; ++y) {
        ASSERT_FALSE(inkOnRow(y)) << y;
    }
    int inkRows = 0;
    for (int y = 216; y < 216 + 48; ++y) {
        if (y % 2 == 1) {
            ASSERT_FALSE(inkOnRow(y)) << y;
        } else {
            inkRows += inkOnRow(y);
        }
    }
    EXPECT_GT(inkRows, 15);
    EXPECT_FALSE(inkOnRow(216 + 48));
}

} // namespace
} // namespace cadrivo
