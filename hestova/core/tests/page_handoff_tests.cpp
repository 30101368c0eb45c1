#include "PageHandoff.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using hestova::PageHandoff;
using hestova::PageThread;

// Every page arrives in order, with no more than the queue's depth waiting at any time.
TEST(PageHandoffTest, PagesArriveInOrderThroughABoundedQueue) {
    PageHandoff<int> handoff(2);
    std::vector<int> taken;
    PageThread<int> taker(handoff, [&] {
        while (const std::optional<int> page = handoff.take())
            taken.push_back(*page);
    });
    for (int page = 1; page <= 1000; ++page)
        ASSERT_TRUE(handoff.put(page));
    taker.finish();
    ASSERT_EQ(taken.size(), 1000u);
    for (int page = 1; page <= 1000; ++page)
        EXPECT_EQ(taken[page - 1], page);
}

// A failure on either side reaches the other, which stops waiting for it.
TEST(PageHandoffTest, AFailureOnOneSideReachesTheOther) {
    {
        PageHandoff<int> handoff(1);
        PageThread<int> taker(handoff, [&] {
            handoff.take();
            throw std::runtime_error("磁盘已满");
        });
        EXPECT_THROW(
            {
                for (int page = 0;; ++page)
                    handoff.put(page);
            },
            std::runtime_error);
        EXPECT_THROW(taker.finish(), std::runtime_error);
    }
    {
        PageHandoff<int> handoff(1);
        PageThread<int> putter(handoff, [&] {
            handoff.put(1);
            throw std::runtime_error("文件已损坏");
        });
        EXPECT_THROW(
            {
                while (handoff.take()) {
                }
            },
            std::runtime_error);
    }
}

// The taking side that stops (its own failure) releases a putting thread that waits for room.
TEST(PageHandoffTest, ATakerThatStopsReleasesTheWaitingPutter) {
    PageHandoff<int> handoff(1);
    int refusedAt = 0;
    {
        PageThread<int> putter(handoff, [&] {
            for (int page = 1;; ++page)
                if (!handoff.put(page)) {
                    refusedAt = page;
                    return;
                }
        });
        EXPECT_EQ(handoff.take(), 1);
    } // ends the handoff and joins the putter
    EXPECT_GT(refusedAt, 1);
}

} // namespace
