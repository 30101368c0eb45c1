#pragma once

// A clock the test sets, in place of the system's while it lives.

#include "sdk/clock.h"

#include <atomic>

namespace cadrivo {

class TestClock : public Clock {
public:
    TestClock() { SetClock(this); }
    ~TestClock() override { SetClock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    std::atomic<std::uint32_t> tick{1000};
    std::uint32_t Tick() override { return tick.load(); }
    vico::SystemTime LocalTime() override { return {2026, 12, 1, 14, 10, 20, 30, 0}; }
};

} // namespace cadrivo
