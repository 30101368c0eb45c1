#include "ipc/stop_signals.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The stop thread calls back at SIGTERM, and without a signal it ends with its object, calling nothing.
TEST(StopSignals, CallsBackAtTheSignalAndEndsWithItsObject) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
        std::promise<void> stopped;
        const zv::StopSignals signals([&] { stopped.set_value(); });
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_EQ(stopped.get_future().wait_for(60s), std::future_status::ready);
    }
    std::atomic<bool> called{false};
    {
        const zv::StopSignals signals([&] { called = true; });
    }
    EXPECT_FALSE(called.load());
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace
