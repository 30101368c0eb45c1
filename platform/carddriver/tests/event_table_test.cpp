/*
 * Checks how the event table behaves. Manual events stay set until reset, and automatic ones are
 * taken by the one wait that sees them. WaitForAnyEvent reports the index of the first set event
 * in its list, or kWaitTimeout, and closed handles refuse further use. The threaded tests pass
 * turns between two threads and count how many waiters a single SetEvent releases, with long waits
 * passed through zv::scaledWait.
 */
#include "carddriver/event_table.h"
#include "testing/wait_scale.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace carddriver {
namespace {

using Clock = std::chrono::steady_clock;

TEST(Events, SetResetAndWaitWithoutSleeping) {
    const EventHandle manual = CreateEvent(true), automatic = CreateEvent(false), other = CreateEvent(true);
    EXPECT_EQ(WaitForAnyEvent({manual, automatic}, 0), kWaitTimeout);
    ASSERT_TRUE(SetEvent(automatic));
    ASSERT_TRUE(SetEvent(manual));
    // The first set event in the list; a manual one stays set, an automatic one is taken once.
    EXPECT_EQ(WaitForAnyEvent({other, automatic, manual}, 0), 1);
    // The automatic event was taken by the wait above, and other is unset, so this times out at
    // once.
    EXPECT_EQ(WaitForAnyEvent({other, automatic}, 0), kWaitTimeout);
    EXPECT_EQ(WaitForAnyEvent({other, manual}, 0), 1);
    EXPECT_TRUE(IsEventSet(manual));
    ResetEvent(manual);
    EXPECT_FALSE(IsEventSet(manual));
    CloseEvent(other);
    // A closed handle is refused by SetEvent and reads as unset.
    EXPECT_FALSE(SetEvent(other));
    EXPECT_FALSE(IsEventSet(other));
    CloseEvent(manual);
    CloseEvent(automatic);
}

TEST(Events, TimeOutAfterTheWait) {
    const EventHandle event = CreateEvent(true);
    const auto start = Clock::now();
    EXPECT_EQ(WaitForAnyEvent({event}, 120), kWaitTimeout);
    // The wait must last at least its full timeout.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));
    CloseEvent(event);
}

// Two threads hand a turn back and forth, as the capture and compression threads do: no wake-up is
// lost, and a waiter's other event (stop) still ends its wait.
TEST(Events, TurnsPassBetweenThreadsWithoutLoss) {
    const EventHandle stop = CreateEvent(true), ping = CreateEvent(false), pong = CreateEvent(false);
    constexpr int kTurns = 20000;
    std::atomic<int> answered{0};
    std::thread partner([&] {
        // Any result other than 1, whether the stop event or a timeout, ends the partner's loop.
        while (WaitForAnyEvent({stop, ping}, zv::scaledWait(5000)) == 1) {
            ++answered;
            SetEvent(pong);
        }
    });
    for (int turn = 0; turn < kTurns; ++turn) {
        SetEvent(ping);
        // Each turn waits for the answer before setting ping again, so one lost wake-up shows as a
        // timeout on that turn.
        ASSERT_EQ(WaitForAnyEvent({pong}, zv::scaledWait(5000)), 0) << "turn " << turn;
    }
    SetEvent(stop);
    partner.join();
    EXPECT_EQ(answered.load(), kTurns);
    for (EventHandle e : {stop, ping, pong}) {
        CloseEvent(e);
    }
}

TEST(Events, ManualEventWakesEveryWaiterAutomaticOnlyOne) {
    const EventHandle manual = CreateEvent(true), automatic = CreateEvent(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] { woken += WaitForAnyEvent({manual}, zv::scaledWait(5000)) == 0; });
    }
    EXPECT_FALSE(HasWaiters(automatic));
    const auto until = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(5));
    // Spins until at least one thread waits on manual, then sleeps 50 ms to let the others join. A
    // manual event left set also releases any waiter that arrives late.
    while (!HasWaiters(manual) && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(HasWaiters(manual));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(manual);
    for (auto& w : waiters) {
        w.join();
    }
    EXPECT_EQ(woken.load(), 4);
    EXPECT_FALSE(HasWaiters(manual)); // every waiter has left

    waiters.clear();
    woken = 0;
    for (int i = 0; i < 3; ++i) {
        // With 300 ms timeouts, the single wait that takes the automatic event returns 0 and the
        // other two time out.
        waiters.emplace_back([&] { woken += WaitForAnyEvent({automatic}, 300) == 0; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(automatic);
    for (auto& w : waiters) {
        w.join();
    }
    EXPECT_EQ(woken.load(), 1);
    CloseEvent(manual);
    CloseEvent(automatic);
}

} // namespace
} // namespace carddriver
