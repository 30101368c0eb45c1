#pragma once

// State every process that loads the library sees: five counts and flags in per-user POSIX shared
// memory (mode 0600), and the one-initialising-process rule as an flock the kernel drops when its
// holder dies. CADRIVO_INSTANCE, when set, gives both a suffix (separate instances for tests).

#include <atomic>
#include <cstdint>

namespace cadrivo {

struct SharedCounts {
    std::atomic<std::uint32_t> dspCount;
    std::atomic<std::uint32_t> totalChannels;
    std::atomic<std::uint32_t> cardCount;
    std::atomic<std::uint32_t> initialised;
    std::atomic<std::uint32_t> started;
};

SharedCounts& Shared();

// Takes the card for this process; false when another process (or this one) holds it.
bool AcquireCard();
void ReleaseCard();
// This very process holds the card (a forked child does not).
bool CardHeldHere();

} // namespace cadrivo
