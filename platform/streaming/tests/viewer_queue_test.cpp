#include "loopback_server.h"

#include <gtest/gtest.h>

namespace zv::streaming {
namespace {

std::vector<std::uint8_t> Chunk(std::size_t n) {
    return {std::uint8_t(n), std::uint8_t(n >> 8)};
}

// A viewer that falls behind must not miss a chunk in the middle of its stream: it is closed instead.
TEST(ViewerQueue, AViewerTooFarBehindIsClosedNotSkipped) {
    ViewerQueue queue;
    for (std::size_t n = 0; n < ViewerQueue::kMaxChunks; ++n) {
        queue.Put(Chunk(n));
    }
    EXPECT_FALSE(queue.Closed());
    EXPECT_EQ(queue.Take(0), Chunk(0));
    queue.Put(Chunk(ViewerQueue::kMaxChunks));
    for (std::size_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(queue.Take(0), Chunk(n)) << "in order, none skipped";
    }
    queue.Put(Chunk(513));
    queue.Put(Chunk(514));
    queue.Put(Chunk(515));
    EXPECT_FALSE(queue.Closed()) << "full again, not beyond";
    queue.Put(Chunk(516));
    EXPECT_TRUE(queue.Closed());
    EXPECT_TRUE(queue.Take(0).empty());
    queue.Put(Chunk(517));
    EXPECT_TRUE(queue.Take(0).empty()) << "stays closed";
}

} // namespace
} // namespace zv::streaming
