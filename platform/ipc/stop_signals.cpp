#include "ipc/stop_signals.h"

#include <pthread.h>

namespace zv {
namespace {

sigset_t stopSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) {
    const sigset_t signals = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &signals, &previousMask_);
    thread_ = std::thread([this, signals, onStop = std::move(onStop)] {
        int signal = 0;
        sigwait(&signals, &signal);
        if (!ending_.load())
            onStop();
    });
}

StopSignals::~StopSignals() {
    ending_.store(true);
    // Wakes the thread while it still waits; after it has ended the signal goes nowhere.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

} // namespace zv
