#include "ipc/stop_signals.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool terminationBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1;
}

// The stop thread calls back at SIGTERM; without a signal it ends with its object, calling nothing;
// the signals are blocked only while it lives.
TEST(StopSignals, CallsBackAtTheSignalAndEndsWithItsObject) {
    ASSERT_FALSE(terminationBlocked());
    {
        std::promise<void> stopped;
        const zv::StopSignals signals([&] { stopped.set_value(); });
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_EQ(stopped.get_future().wait_for(60s), std::future_status::ready);
    }
    std::atomic<bool> called{false};
    {
        const zv::StopSignals signals([&] { called = true; });
        EXPECT_TRUE(terminationBlocked());
    }
    EXPECT_FALSE(called.load());
    EXPECT_FALSE(terminationBlocked());
}

} // namespace
