// SIGINT and SIGTERM of a stand-in program, taken by a thread of its own that calls onStop at the
// first of them. The thread ends with this object, so that none is left running while the program
// exits.
#pragma once

#include <atomic>
#include <functional>
#include <signal.h>
#include <thread>

namespace zv {

class StopSignals {
public:
    // Blocks both signals in the calling thread (and the threads it starts afterwards) until the
    // object ends.
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    sigset_t previousMask_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

} // namespace zv
