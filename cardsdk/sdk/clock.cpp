/*
 * Gives the SDK a 32-bit millisecond tick and the local time, taken from an installed Clock when
 * one is set and from the system clocks otherwise. SetClock stores only the raw pointer, so the
 * installed object must outlive its use.
 */
#include "sdk/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace cadrivo {

namespace {

std::atomic<Clock*> installed{nullptr};

} // namespace

std::uint32_t TickCount() {
    if (Clock* clock = installed.load()) {
        return clock->Tick();
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits of the milliseconds, so the tick wraps to 0 every 2^32 ms,
    // about 49.7 days.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

vico::SystemTime LocalTime() {
    if (Clock* clock = installed.load()) {
        return clock->LocalTime();
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Taken from the same `now` as the seconds, so the milliseconds belong to the same instant.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    vico::SystemTime t;
    // std::tm counts years from 1900 and months from 0, hence the additions; tm_wday already runs
    // from 0 for Sunday.
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    t.day = static_cast<std::uint16_t>(local.tm_mday);
    t.hour = static_cast<std::uint16_t>(local.tm_hour);
    t.minute = static_cast<std::uint16_t>(local.tm_min);
    t.second = static_cast<std::uint16_t>(local.tm_sec);
    t.milliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

void SetClock(Clock* clock) {
    installed.store(clock);
}

} // namespace cadrivo
