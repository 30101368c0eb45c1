#pragma once

// State every process that loads the library sees: five counts and flags in per-user POSIX shared
// memory (mode 0600). As a shared section, it lives while a process holds it: every process using it
// holds a shared flock on it, the first one clears it and the last one to leave removes it; one that
// dies leaves it to be cleared by the next first one. The one-initialising-process rule is an open
// file description lock on the same block, which the kernel drops when its holder dies.
// CADRIVO_INSTANCE, when set, gives the block's name a suffix (separate instances for tests).

#include <atomic>
#include <cstdint>
#include <string>

namespace cadrivo {

struct SharedCounts {
    std::atomic<std::uint32_t> dspCount;
    std::atomic<std::uint32_t> totalChannels;
    std::atomic<std::uint32_t> cardCount;
    std::atomic<std::uint32_t> initialised;
    std::atomic<std::uint32_t> started;
};

SharedCounts& Shared();
// The block's name for shm_open.
std::string SharedBlockName();

// Takes the card for this process; false when another process (or this one) holds it.
bool AcquireCard();
void ReleaseCard();
// This very process holds the card (a forked child does not).
bool CardHeldHere();

} // namespace cadrivo
