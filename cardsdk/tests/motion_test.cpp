// Motion detection over the block grid, and the messages of motion and signal.

#include "dsp_fixture.h"
#include "frame_source.h"
#include "gdi/messages.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace cadrivo {
namespace {

class Motion : public DspFixture {
protected:
    void SetUp() override { UseCard("[card]\nfunctions = 1\n"); }
    void TearDown() override {
        DspFixture::TearDown();
        if (window_) {
            zv::gdi::DestroyWindowHandle(window_);
        }
    }
    // An open 64 × 48 channel (4 × 6 blocks) whose reference is a flat picture.
    CVideoChannel& Channel(int level) {
        CVideoChannel& channel = *dsp_->Channel(0);
        EXPECT_TRUE(channel.Open());
        channel.AdjustMotionPrecision(level);
        EXPECT_FALSE(channel.DetectMotion()); // no frame yet: nothing to look at
        frames_.Fill(16);
        frames_.Deliver(channel);
        EXPECT_FALSE(channel.DetectMotion()); // takes the reference
        return channel;
    }
    // A pass over a frame in which the first `blocks` blocks (in scan order) have changed.
    bool PassWithChangedBlocks(CVideoChannel& channel, int blocks) {
        frames_.Fill(16);
        for (int b = 0; b < blocks; ++b) {
            frames_.Block(b % 4, b / 4, 200);
        }
        frames_.Deliver(channel);
        return channel.DetectMotion();
    }

    FrameSource frames_{64, 48};
    zv::gdi::HWND window_ = nullptr;
};

TEST_F(Motion, TheTwelfthMovingBlockTriggers) {
    struct Case {
        int level;
        int changedBlocks;
        bool triggers;
    } cases[] = {
        {5, 11, false},
        {5, 12, true},
        // Level 1 asks for more than 192 changed pixels; a block has 128, so only the count carried
        // over from the block before makes one move: two changed blocks per moving block.
        {1, 23, false},
        {1, 24, true},
        {9, 12, true},
    };
    for (const auto& c : cases) {
        UseCard("[card]\nfunctions = 1\n");
        CVideoChannel& channel = Channel(c.level);
        EXPECT_EQ(PassWithChangedBlocks(channel, c.changedBlocks), c.triggers)
            << "level " << c.level << ", " << c.changedBlocks << " blocks";
    }
}

TEST_F(Motion, RegionsAreAlignedAndTriggerOnTheirOwnCount) {
    // Rounding onto the grid and the share of the frame, on a 320 × 240 channel; the counters are
    // the passes' to reset.
    dsp_->SendInitRecord(0, 320, 240, 0, false);
    MotionRegion regions[] = {
        {7, 7, 7, 7, 10, 5, 30, 20}, {0, 0, 0, 0, 0, 0, 320, 240}, {0, 0, 0, 0, 16, 8, 32, 16}};
    dsp_->Channel(0)->SetMotionRegions(regions, 3);
    const MotionRegion expected[] = {
        {0, 0, 1, 7, 0, 0, 32, 24}, {0, 0, 10, 0, 0, 0, 320, 240}, {0, 0, 1, 0, 16, 8, 32, 16}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&regions[i], &expected[i], sizeof(MotionRegion)), 0) << i;
    }

    // One whole-frame region on 64 × 48 (threshold 10): its twelfth moving block triggers too.
    UseCard("[card]\nfunctions = 1\n");
    MotionRegion whole[] = {{0, 0, 0, 0, 0, 0, 64, 48}};
    CVideoChannel& channel = Channel(5);
    channel.SetMotionRegions(whole, 1);
    window_ = zv::gdi::CreateWindowHandle(10, 10);
    channel.SetMotionWindow(window_);
    EXPECT_FALSE(PassWithChangedBlocks(channel, 11));
    EXPECT_EQ(whole[0].counter, 11);
    EXPECT_EQ(whole[0].hit, 0);
    EXPECT_FALSE(zv::gdi::PeekMessage(nullptr, window_, false));
    UseCard("[card]\nfunctions = 1\n");
    CVideoChannel& fresh = Channel(5);
    fresh.SetMotionRegions(whole, 1);
    fresh.SetMotionWindow(window_);
    EXPECT_TRUE(PassWithChangedBlocks(fresh, 12));
    EXPECT_EQ(whole[0].hit, 1);
    zv::gdi::MSG msg;
    ASSERT_TRUE(zv::gdi::PeekMessage(&msg, window_, true));
    EXPECT_EQ(msg.message, WM_MOTION_DETECTED);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);

    // A moving block in no region counts for nothing.
    UseCard("[card]\nfunctions = 1\n");
    MotionRegion corner[] = {{0, 0, 0, 0, 48, 40, 64, 48}};
    CVideoChannel& other = Channel(5);
    other.SetMotionRegions(corner, 1);
    EXPECT_FALSE(PassWithChangedBlocks(other, 20));
    EXPECT_EQ(corner[0].counter, 0);
}

// The host may set its regions again while passes run (caught under ThreadSanitizer).
TEST_F(Motion, RegionsAreSetAgainWhilePassesRun) {
    CVideoChannel& channel = Channel(5);
    MotionRegion regions[] = {{0, 0, 0, 0, 0, 0, 64, 48}};
    channel.SetMotionRegions(regions, 1);
    std::atomic<int> passes{0};
    std::thread detector([&] {
        while (passes.load() < 100) {
            PassWithChangedBlocks(channel, 12);
            ++passes;
        }
    });
    while (passes.load() < 100) {
        channel.SetMotionRegions(regions, 1);
    }
    detector.join();
    EXPECT_EQ(regions[0].threshold, 10);
}

TEST_F(Motion, TheThreadPassesEveryHalfSecondUntilStopped) {
    CVideoChannel& channel = *dsp_->Channel(0);
    ASSERT_TRUE(channel.Open());
    window_ = zv::gdi::CreateWindowHandle(10, 10);
    channel.SetMotionWindow(window_);
    frames_.Fill(16);
    frames_.Deliver(channel);
    channel.StartMotion(9);
    channel.StartMotion(1);                                      // running: nothing changes
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the reference is taken at 200 ms
    frames_.Fill(200);
    frames_.Deliver(channel);
    zv::gdi::MSG msg;
    bool posted = false;
    for (int i = 0; i < 200 && !posted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        posted = zv::gdi::PeekMessage(&msg, window_, true);
    }
    channel.StopMotion();
    ASSERT_TRUE(posted);
    EXPECT_EQ(msg.message, WM_MOTION_DETECTED);
}

TEST_F(Motion, SignalChangesArePostedToTheSignalWindow) {
    CVideoChannel& channel = *dsp_->Channel(0);
    window_ = zv::gdi::CreateWindowHandle(10, 10);
    channel.SetSignalWindow(window_);
    std::vector<std::intptr_t> states;
    auto read = [&] {
        zv::gdi::MSG msg;
        while (zv::gdi::PeekMessage(&msg, window_, true)) {
            EXPECT_EQ(msg.message, WM_VIDEO_SIGNAL_CHANGED);
            states.push_back(msg.lParam);
        }
    };
    channel.UpdateSignalState(0x80, 0x80); // lost: changing
    for (int i = 0; i < 7; ++i) {          // the first starts the count, six more settle it
        channel.UpdateSignalState(0x80, 0x80);
    }
    read();
    EXPECT_EQ(states, (std::vector<std::intptr_t>{2, 0}));
    channel.UpdateSignalState(0, 0x80);
    read();
    EXPECT_EQ(states.back(), 1);
}

} // namespace
} // namespace cadrivo
