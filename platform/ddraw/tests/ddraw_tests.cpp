/*
 * Tests the emulated DirectDraw on a 64 × 48 desktop that each test resets: surface formats, a
 * blit that converts, scales and clips to a window, lost-surface reporting, and the size of the
 * saved bitmap.
 */
#include "ddraw/ddraw.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zv::ddraw {
namespace {

// A YUY2 surface filled with one colour (luma, U, V).
std::shared_ptr<Surface> Filled(DirectDraw& dd, std::uint32_t w, std::uint32_t h, std::uint8_t y,
                                std::uint8_t u, std::uint8_t v) {
    std::shared_ptr<Surface> s;
    EXPECT_EQ(dd.CreateOffscreenSurface(w, h, kFourCCYuy2, &s), DD_OK);
    SurfaceDesc desc;
    EXPECT_EQ(s->Lock(&desc, DDLOCK_WAIT), DD_OK);
    for (std::uint32_t row = 0; row < h; ++row) {
        // Rows start at desc.pitch, not w × 2, so the padding bytes are left alone.
        auto* p = static_cast<std::uint8_t*>(desc.surface) + row * desc.pitch;
        for (std::uint32_t x = 0; x < w; x += 2) {
            // Both pixels of each pair get the same luma, so the whole surface is one colour.
            const std::uint8_t pair[4] = {y, u, y, v};
            std::memcpy(p + x * 2, pair, 4);
        }
    }
    s->Unlock();
    return s;
}

class Desktop : public testing::Test {
protected:
    void SetUp() override {
        // Resizing zeroes the pixels, so every test starts from a black desktop.
        SetDesktopSize(64, 48);
        ASSERT_EQ(DirectDrawCreateEx(&dd_), DD_OK);
        ASSERT_EQ(dd_->CreatePrimarySurface(&primary_), DD_OK);
    }
    void TearDown() override {
        if (window_) {
            gdi::DestroyWindowHandle(window_);
        }
    }
    std::shared_ptr<DirectDraw> dd_;
    std::shared_ptr<Surface> primary_;
    gdi::HWND window_ = nullptr;
};

TEST_F(Desktop, FormatsOfThePrimaryAndOffscreenSurfaces) {
    SurfaceDesc desc;
    ASSERT_EQ(primary_->Lock(&desc, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(desc.bitCount, 32u);
    EXPECT_EQ(desc.redMask, 0xFF0000u);
    EXPECT_EQ(desc.width, 64u);
    std::shared_ptr<Surface> yuy2;
    ASSERT_EQ(dd_->CreateOffscreenSurface(20, 10, kFourCCYuy2, &yuy2), DD_OK);
    ASSERT_EQ(yuy2->Lock(&desc, DDLOCK_WAIT), DD_OK);
    EXPECT_GT(desc.pitch, 40);
    EXPECT_EQ(desc.fourCC, kFourCCYuy2);
    EXPECT_EQ(dd_->CreateOffscreenSurface(20, 10, MakeFourCC('R', 'G', 'B', ' '), &yuy2),
              DDERR_INVALIDPARAMS);
}

TEST_F(Desktop, BltConvertsScalesAndClipsToTheWindow) {
    window_ = gdi::CreateWindowHandle(40, 30);
    std::shared_ptr<Clipper> clipper;
    dd_->CreateClipper(&clipper);
    clipper->SetHWnd(window_);
    primary_->SetClipper(clipper);
    auto white = Filled(*dd_, 8, 4, 235, 128, 128);
    // Clipped to the window {0,0,40,30}, the drawn area is {30,20,40,30}: (39,29) is its last
    // pixel, (40,29) and (39,30) lie just outside, and (29,20) is left of it.
    const RECT to{30, 20, 50, 40}; // 20 × 20 from 8 × 4, cut at the window's 40 × 30
    ASSERT_EQ(primary_->Blt(&to, white.get(), nullptr, DDBLT_WAIT), DD_OK);
    const gdi::Surface desktop = ReadDesktop();
    EXPECT_EQ(desktop.at(30, 20), 0xFFFFFFu);
    EXPECT_EQ(desktop.at(39, 29), 0xFFFFFFu);
    EXPECT_EQ(desktop.at(40, 29), 0u);
    EXPECT_EQ(desktop.at(39, 30), 0u);
    EXPECT_EQ(desktop.at(29, 20), 0u);

    // Y 81, U 90, V 240 converts to r = 255, g = 0, and b clamped from -1 to 0.
    auto red = Filled(*dd_, 8, 4, 81, 90, 240);
    const RECT source{0, 0, 2, 2};
    const RECT small{0, 0, 4, 4};
    // The clipper set above still applies; (3,3) lies inside the window.
    ASSERT_EQ(primary_->Blt(&small, red.get(), &source, DDBLT_WAIT), DD_OK);
    const std::uint32_t pixel = ReadDesktop().at(3, 3);
    EXPECT_GT(pixel >> 16 & 0xFF, 240u);
    EXPECT_LT(pixel >> 8 & 0xFF, 16u);
}

TEST_F(Desktop, LostSurfacesReportUntilRestored) {
    auto s = Filled(*dd_, 8, 4, 100, 128, 128);
    LoseAllSurfaces();
    SurfaceDesc desc;
    EXPECT_EQ(s->Lock(&desc, DDLOCK_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(primary_->Blt(nullptr, s.get(), nullptr, DDBLT_WAIT), DDERR_SURFACELOST);
    primary_->Restore();
    // Restoring the primary alone is not enough while the source stays lost.
    EXPECT_EQ(primary_->Blt(nullptr, s.get(), nullptr, DDBLT_WAIT), DDERR_SURFACELOST); // the source too
    s->Restore();
    EXPECT_EQ(primary_->Blt(nullptr, s.get(), nullptr, DDBLT_WAIT), DD_OK);
}

TEST_F(Desktop, SavedAsA32BitBitmap) {
    const auto file =
        std::filesystem::temp_directory_path() / ("desktop-" + std::to_string(getpid()) + ".bmp");
    ASSERT_TRUE(SaveDesktop(file));
    // A 54-byte header plus 64 × 48 pixels of four bytes, 12342 in all.
    EXPECT_EQ(std::filesystem::file_size(file), 54u + 64 * 48 * 4);
    std::filesystem::remove(file);
}

} // namespace
} // namespace zv::ddraw
