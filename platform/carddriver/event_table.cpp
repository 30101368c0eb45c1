#include "carddriver/event_table.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace carddriver {
namespace {

// A thread waiting for an event is woken by that event only (many threads wait on many events at
// once; one wake-up for all would cost each of them a turn per event).
struct Event {
    bool manualReset = true;
    bool set = false;
    std::vector<std::condition_variable*> waiters;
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
    std::lock_guard lock(t.mutex);
    auto it = t.events.find(event);
    if (it == t.events.end()) {
        return false;
    }
    it->second.set = true;
    // Under the lock: a waiter takes its condition away only while holding it.
    for (std::condition_variable* waiter : it->second.waiters) {
        waiter->notify_one();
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

void CloseEvent(EventHandle event) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.events.erase(event);
}

int WaitForAnyEvent(std::initializer_list<EventHandle> events, int timeoutMs) {
    auto& t = Table();
    std::unique_lock lock(t.mutex);
    int found = kWaitTimeout;
    auto anySet = [&] {
        int index = 0;
        for (EventHandle handle : events) {
            auto it = t.events.find(handle);
            if (it != t.events.end() && it->second.set) {
                if (!it->second.manualReset) {
                    it->second.set = false;
                }
                found = index;
                return true;
            }
            ++index;
        }
        return false;
    };
    std::condition_variable woken;
    auto enlist = [&](bool add) {
        for (EventHandle handle : events) {
            auto it = t.events.find(handle);
            if (it == t.events.end()) {
                continue;
            }
            auto& waiters = it->second.waiters;
            if (add) {
                waiters.push_back(&woken);
            } else {
                std::erase(waiters, &woken);
            }
        }
    };
    enlist(true);
    if (timeoutMs < 0) {
        woken.wait(lock, anySet);
    } else {
        woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), anySet);
    }
    enlist(false);
    return found;
}

} // namespace carddriver
