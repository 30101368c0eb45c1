#include "carddriver/sim_frames.h"
#include "dsp_fixture.h"
#include "frame_source.h"
#include "kernels/frame_job.h"
#include "overlay/title.h"
#include "test_clock.h"
#include "testing/wait_scale.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cadrivo {
namespace {

// The frame counters of the frames a channel compressed; the compression thread can be held in the
// consumer, as a late one would be.
class Compressed {
public:
    void Attach(CVideoChannel& channel) {
        channel.SetFrameConsumer([this](const std::uint8_t* frame, std::size_t) {
            std::unique_lock lock(mutex_);
            counters_.push_back(carddriver::ReadFrameCounter(frame));
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
        });
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    std::vector<std::uint32_t> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, zv::scaledWait(std::chrono::seconds(5)),
                          [&] { return counters_.size() >= count; });
        return counters_;
    }
    std::vector<std::uint32_t> Now() {
        std::lock_guard lock(mutex_);
        return counters_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> counters_;
    bool holding_ = false;
};

class FramePath : public DspFixture {
protected:
    void SetUp() override { UseCard("step = 1\n[card]\nfunctions = 1\n"); }
    // The channel open and compressing into compressed, the DSP started.
    void OpenCompressing(CVideoChannel& channel, Compressed& compressed) {
        compressed.Attach(channel);
        channel.Open();
        channel.StartCompress();
        Start();
    }
    // One frame, taken by the capture thread; waits for the compressed ones expected so far.
    void Step(Compressed& compressed, std::size_t expected) {
        driver_->StepFrames(1, true);
        compressed.WaitFor(expected);
    }
};

TEST_F(FramePath, SkipDegreeChoosesTheCompressedFrames) {
    struct Case {
        bool reducedRate;
        int degree;
        std::vector<std::uint32_t> frames;
    } cases[] = {
        {false, 0, {1, 2, 3, 4, 5}},
        {false, 2, {1, 5, 9}},
        {true, 2, {1, 3, 5, 7, 9}},
        {true, 0, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        UseCard("step = 1\n[card]\nfunctions = 1\n");
        CVideoChannel& channel = *dsp_->Channel(0);
        if (c.reducedRate) {
            channel.SetReducedRate();
        }
        channel.SetSkipDegree(c.degree);
        Compressed compressed;
        compressed.Attach(channel);
        Start();
        driver_->StepFrames(1, true); // before OpenChannel: dropped
        channel.Open();
        channel.StartCompress();
        std::vector<std::uint32_t> got;
        for (std::uint32_t frame = 2; frame <= 10 && got.size() < c.frames.size(); ++frame) {
            driver_->StepFrames(1, true);
            const bool expected = std::find(c.frames.begin(), c.frames.end(), frame - 1) != c.frames.end();
            got = compressed.WaitFor(got.size() + (expected ? 1 : 0));
        }
        std::vector<std::uint32_t> stamped;
        for (std::uint32_t n : got) {
            stamped.push_back(n - 1); // the first frame went before the channel opened
        }
        EXPECT_EQ(stamped, c.frames) << "degree " << c.degree << (c.reducedRate ? " reduced" : "");
    }
}

// Frames made while the compression thread is late wait for it, up to the work frames there are;
// only frames beyond those are dropped.
TEST_F(FramePath, LateCompressionGetsEveryQueuedFrame) {
    CVideoChannel& channel = *dsp_->Channel(0);
    Compressed compressed;
    OpenCompressing(channel, compressed);
    compressed.Hold();
    Step(compressed, 1); // frame 1 is being compressed and holds its work frame
    const auto queued = std::uint32_t(WorkFrames::kSlots);
    for (std::uint32_t frame = 2; frame <= queued + 2; ++frame) {
        driver_->StepFrames(1, true);
    }
    const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(5));
    while (channel.DroppedFrames() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(channel.DroppedFrames(), 2u); // the two beyond the work frames
    EXPECT_EQ(compressed.Now(), std::vector<std::uint32_t>{1});
    compressed.Release();
    compressed.WaitFor(queued); // the queue drains before the next frame comes
    Step(compressed, queued + 1);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t frame = 1; frame <= queued; ++frame) {
        expected.push_back(frame);
    }
    expected.push_back(queued + 3);
    EXPECT_EQ(compressed.Now(), expected);
    EXPECT_EQ(channel.DroppedFrames(), 2u);
}

TEST_F(FramePath, SecondChannelFramesAndSlotWordThree) {
    UseCard("step = 1\n[card]\nfunctions = 1\nmodel = 27\nslot_word = 3 3\n", true);
    Compressed first, second;
    for (int slot : {0, 1}) {
        CVideoChannel& channel = *dsp_->Channel(slot);
        (slot == 0 ? first : second).Attach(channel);
        channel.Open();
        channel.StartCompress();
    }
    Start();
    // Frames alternate slots 0, 1; counts compressed so far after each frame.
    const std::size_t firstCounts[] = {1, 1, 1, 1, 2, 2};
    const std::size_t secondCounts[] = {0, 1, 1, 2, 2, 3};
    for (int frame = 0; frame < 6; ++frame) {
        driver_->StepFrames(1, true);
        first.WaitFor(firstCounts[frame]);
        second.WaitFor(secondCounts[frame]);
    }
    // Frame 3 carried slot word 3 and reached neither channel.
    EXPECT_EQ(first.Now(), (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(second.Now(), (std::vector<std::uint32_t>{2, 4, 6}));
}

TEST_F(FramePath, CloseAndReopenCompressesAgainAndStopThenStartDeliversFrames) {
    CVideoChannel& channel = *dsp_->Channel(0);
    Compressed compressed;
    OpenCompressing(channel, compressed);
    Step(compressed, 1);
    Step(compressed, 2);
    channel.Close();
    driver_->StepFrames(1, true); // closed: dropped
    channel.Open();
    channel.StartCompress();
    Step(compressed, 3);
    EXPECT_EQ(compressed.Now(), (std::vector<std::uint32_t>{1, 2, 4}));

    dsp_->Stop();
    EXPECT_FALSE(driver_->Inspect("cardsim:video/1/0/0").capturing);
    Start();
    channel.Open();
    channel.StartCompress();
    Step(compressed, 4);
    EXPECT_EQ(compressed.Now().size(), 4u);
}

// The frames a channel compressed, copied; the compression thread can be held in the consumer.
class CompressedCopies {
public:
    void Attach(CVideoChannel& channel) {
        channel.SetFrameConsumer([this](const std::uint8_t* frame, std::size_t size) {
            std::unique_lock lock(mutex_);
            frames_.emplace_back(frame, frame + size);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
        });
    }
    void Hold(bool on) {
        std::lock_guard lock(mutex_);
        holding_ = on;
        changed_.notify_all();
    }
    std::vector<std::vector<std::uint8_t>> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, zv::scaledWait(std::chrono::seconds(5)),
                          [&] { return frames_.size() >= count; });
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> frames_;
    bool holding_ = false;
};

// A compressed frame is the card's frame filtered against the frame before as it was without its
// overlay, then overlaid: whether compression keeps up (the work frame just freed is filtered in place)
// or runs late (into another work frame), with the title moving and the filter off for a frame.
TEST_F(FramePath, FilteredAgainstTheFrameBeforeWithoutItsOverlay) {
    TestClock clock;
    constexpr int kWidth = 320, kHeight = 240;
    dsp_->SendInitRecord(0, kWidth, kHeight, 0, false);
    CVideoChannel& channel = *dsp_->Channel(0);
    CompressedCopies compressed;
    compressed.Attach(channel);
    ASSERT_TRUE(channel.Open());
    channel.StartCompress();
    channel.PushDate(true, 1);
    TitleBitmap title;
    ASSERT_TRUE(MakeTitleBitmap("AB", title));

    constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 2;
    FrameSource source(kWidth, kHeight);
    std::vector<std::uint8_t> picture(kBytes), reference;
    std::uint32_t seed = 99;
    auto next = [&](std::uint32_t below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % below;
    };
    for (auto& byte : picture) {
        byte = std::uint8_t(16 + next(220));
    }
    struct Step {
        bool late;
        bool filter;
        int titlePosition;
    };
    const Step steps[] = {{false, true, 2},  {false, true, 2}, {false, true, 2},
                          {true, true, 2},   {true, true, 0},  {true, true, 0},
                          {false, false, 0}, {false, true, 1}, {false, true, 1}};
    std::vector<std::vector<std::uint8_t>> expected;
    bool held = false;
    for (const Step& step : steps) {
        channel.EnableNoiseFilter(step.filter);
        channel.PushTitle(true, "AB", step.titlePosition);
        // Small moves, so that the filter keeps part of the frame before.
        for (auto& byte : picture) {
            byte = std::uint8_t(std::clamp(int(byte) + int(next(9)) - 4, 0, 255));
        }
        std::copy(picture.begin(), picture.end(), source.Next());
        std::vector<std::uint8_t> frame = picture;
        if (step.filter && !reference.empty()) {
            FrameJob job;
            job.first = frame.data();
            job.second = reference.data();
            job.lineLength = kWidth * 2;
            job.lineCount = kHeight;
            job.sourceStride = kWidth * 2;
            FilterFrame(job);
        }
        reference = frame;
        // The title centred at x 30: (320 − 260) / 2.
        DrawOverlay({frame.data(), kWidth, kWidth, kHeight}, FramePlacement(kHeight, 30), channel.Overlay(),
                    clock.LocalTime(), &title);
        expected.push_back(frame);

        if (step.late && !held) {
            compressed.Hold(true); // the frame now delivered stays in compression
            held = true;
        } else if (!step.late && held) {
            compressed.Hold(false);
            held = false;
        }
        source.Deliver(channel);
        if (!held) {
            ASSERT_EQ(compressed.WaitFor(expected.size()).size(), expected.size());
        }
    }
    const auto frames = compressed.WaitFor(expected.size());
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], expected[i]) << "frame " << i;
    }
}

} // namespace
} // namespace cadrivo
