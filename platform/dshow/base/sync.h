// Locks and events of the filters. A critical section re-enters on its owning thread.
#pragma once

#include "dshow/types.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zv::dshow {

constexpr DWORD INFINITE = 0xFFFFFFFF;

class CCritSec {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // For std::unique_lock and std::condition_variable_any.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
    ~CAutoLock() { lock_->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* lock_;
};

// A manual-reset event stays set until Reset; an auto-reset one lets one waiter through.
class CAMEvent {
public:
    explicit CAMEvent(bool manualReset = false) : manualReset_(manualReset) {}
    void Set() {
        {
            const std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void Reset() {
        const std::lock_guard lock(mutex_);
        set_ = false;
    }
    // True when the event was set within the time.
    bool Wait(DWORD timeoutMs = INFINITE) {
        std::unique_lock lock(mutex_);
        const auto isSet = [this] {
            return set_;
        };
        if (timeoutMs == INFINITE)
            changed_.wait(lock, isSet);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet))
            return false;
        if (!manualReset_)
            set_ = false;
        return true;
    }
    bool Check() { return Wait(0); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
    const bool manualReset_;
};

} // namespace zv::dshow
