#include "carddriver/event_table.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace carddriver {
namespace {

struct Event {
    bool manualReset = true;
    bool set = false;
};

struct EventTable {
    std::mutex mutex;
    std::condition_variable changed;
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
    t.events[handle] = Event{manualReset, initiallySet};
    return handle;
}

bool SetEvent(EventHandle event) {
    auto& t = Table();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.events.find(event);
        if (it == t.events.end()) {
            return false;
        }
        it->second.set = true;
    }
    t.changed.notify_all();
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
    if (timeoutMs < 0) {
        t.changed.wait(lock, anySet);
    } else {
        t.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), anySet);
    }
    return found;
}

} // namespace carddriver
