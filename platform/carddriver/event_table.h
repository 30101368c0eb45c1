#pragma once

// Events named by 32-bit numbers, so that they fit the driver records' handle fields.

#include <cstdint>
#include <initializer_list>

namespace carddriver {

using EventHandle = std::uint32_t;
inline constexpr EventHandle kNoEvent = 0;

EventHandle CreateEvent(bool manualReset, bool initiallySet = false);
// False when the number names no event.
bool SetEvent(EventHandle event);
bool ResetEvent(EventHandle event);
bool IsEventSet(EventHandle event);
// True while a thread waits for the event.
bool HasWaiters(EventHandle event);
void CloseEvent(EventHandle event);

inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitForever = -1;
// Index of the first signalled event in `events` (an auto-reset one is reset), or kWaitTimeout.
int WaitForAnyEvent(std::initializer_list<EventHandle> events, int timeoutMs);

} // namespace carddriver
