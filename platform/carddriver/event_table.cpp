#include "carddriver/event_table.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <linux/futex.h>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace carddriver {
namespace {

// A waiting thread's wake-up word. An event that is set bumps the word of each thread waiting for it
// after leaving the table's lock, so that a woken thread finds the lock free (many threads wait on
// many events at once; each is woken by its own events only). The table's lists share the word, so a
// setter may still bump it after its thread has stopped waiting.
struct Waiter {
    std::atomic<std::uint32_t> word{0};
};

struct Event {
    bool manualReset = true;
    bool set = false;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

struct EventTable {
    std::mutex mutex;
    std::unordered_map<EventHandle, Event> events;
    EventHandle next = 1;
};

EventTable& Table() {
    static EventTable table;
    return table;
}

void Wake(Waiter& waiter) {
    waiter.word.fetch_add(1);
    syscall(SYS_futex, &waiter.word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Sleeps while the word still reads seen, at most until the monotonic deadline (none when null).
void Sleep(Waiter& waiter, std::uint32_t seen, const timespec* deadline) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, &waiter.word, FUTEX_WAIT_BITSET_PRIVATE, seen, deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

timespec DeadlineAfter(int ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_nsec + static_cast<long long>(ms % 1000) * 1000000;
    return {now.tv_sec + ms / 1000 + static_cast<time_t>(ns / 1000000000),
            static_cast<long>(ns % 1000000000)};
}

bool Passed(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

} // namespace

EventHandle CreateEvent(bool manualReset, bool initiallySet) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    while (t.next == kNoEvent || t.events.contains(t.next)) {
        ++t.next;
    }
    const EventHandle handle = t.next++;
    t.events[handle] = Event{manualReset, initiallySet, {}};
    return handle;
}

bool SetEvent(EventHandle event) {
    auto& t = Table();
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.events.find(event);
        if (it == t.events.end()) {
            return false;
        }
        it->second.set = true;
        waiters = it->second.waiters;
    }
    for (const auto& waiter : waiters) {
        Wake(*waiter);
    }
    return true;
}

bool ResetEvent(EventHandle event) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.events.find(event);
    if (it == t.events.end()) {
        return false;
    }
    it->second.set = false;
    return true;
}

bool IsEventSet(EventHandle event) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.events.find(event);
    return it != t.events.end() && it->second.set;
}

bool HasWaiters(EventHandle event) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.events.find(event);
    return it != t.events.end() && !it->second.waiters.empty();
}

void CloseEvent(EventHandle event) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.events.erase(event);
}

int WaitForAnyEvent(std::initializer_list<EventHandle> events, int timeoutMs) {
    thread_local const auto waiter = std::make_shared<Waiter>();
    auto& t = Table();
    std::unique_lock lock(t.mutex);
    // Under the lock: the index of the first set event, an auto-reset one reset.
    auto takeSet = [&] {
        int index = 0;
        for (EventHandle handle : events) {
            auto it = t.events.find(handle);
            if (it != t.events.end() && it->second.set) {
                if (!it->second.manualReset) {
                    it->second.set = false;
                }
                return index;
            }
            ++index;
        }
        return kWaitTimeout;
    };
    auto enlist = [&](bool add) {
        for (EventHandle handle : events) {
            auto it = t.events.find(handle);
            if (it == t.events.end()) {
                continue;
            }
            auto& waiters = it->second.waiters;
            if (add) {
                waiters.push_back(waiter);
            } else {
                std::erase(waiters, waiter);
            }
        }
    };
    int found = takeSet();
    if (found != kWaitTimeout || timeoutMs == 0) {
        return found;
    }
    const timespec deadline = timeoutMs > 0 ? DeadlineAfter(timeoutMs) : timespec{};
    enlist(true);
    for (;;) {
        // Read under the lock: a setter bumps the word only after the lock is left.
        const std::uint32_t seen = waiter->word.load();
        lock.unlock();
        Sleep(*waiter, seen, timeoutMs > 0 ? &deadline : nullptr);
        lock.lock();
        found = takeSet();
        if (found != kWaitTimeout || (timeoutMs > 0 && Passed(deadline))) {
            break;
        }
    }
    enlist(false);
    return found;
}

} // namespace carddriver
