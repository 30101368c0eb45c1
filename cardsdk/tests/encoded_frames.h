#pragma once

// Counts a channel's encoded frames, so that a test can make frames one at a time and wait for each.

#include "carddriver/sim_driver.h"
#include "sdk/video_channel.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace cadrivo {

class EncodedFrames {
public:
    void Watch(CVideoChannel& channel) {
        channel.SetFrameConsumer([this](const std::uint8_t*, std::size_t) {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    // Frames from the card, each waited for until it is encoded.
    void Step(carddriver::SimulatedDriver& driver, int frames) {
        for (int i = 0; i < frames; ++i) {
            int before;
            {
                std::lock_guard lock(mutex_);
                before = count_;
            }
            driver.StepFrames(1, true);
            std::unique_lock lock(mutex_);
            ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(5), [&] { return count_ > before; }));
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

} // namespace cadrivo
