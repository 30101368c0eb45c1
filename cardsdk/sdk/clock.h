#pragma once

// The SDK's clock: a 32-bit millisecond tick (wrapping as the system's does) and the local time.
// A test may put a clock of its own in place.

#include "media/vico_format.h"

#include <cstdint>

namespace cadrivo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t Tick() = 0;
    virtual vico::SystemTime LocalTime() = 0;
};

std::uint32_t TickCount();
vico::SystemTime LocalTime();
// Null: the system clock.
void SetClock(Clock* clock);

} // namespace cadrivo
