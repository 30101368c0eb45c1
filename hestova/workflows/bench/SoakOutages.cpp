/*
 * Each object runs at most one thread that shuts the proxy to new connections for 1-3 s or cuts
 * its open connections, at random gaps, and counts each spell. The destructor sets the stop flag
 * under the mutex, wakes the sleeping thread, joins it and opens the proxy again.
 */
#include "SoakOutages.h"

#include <chrono>
#include <random>

namespace hestova::soak {

SoakOutages::SoakOutages(zv::odbc::testing::DroppingProxy& proxy, double meanGap, unsigned seed, Kind kind)
    : proxy_(proxy) {
    if (meanGap > 0)
        thread_ = std::thread([this, meanGap, seed, kind] { run(meanGap, seed, kind); });
}

SoakOutages::~SoakOutages() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    woken_.notify_all();
    if (thread_.joinable())
        thread_.join();
    proxy_.open();
}

void SoakOutages::run(double meanGap, unsigned seed, Kind kind) {
    std::mt19937 random(seed);
    // The rate is 1/meanGap, so the gaps average meanGap seconds; for 15 the rate is about 0.067
    // per second.
    std::exponential_distribution<double> gap(1 / meanGap);
    std::uniform_real_distribution<double> length(1, 3);
    while (sleep(gap(random))) {
        if (kind == Kind::Cut) {
            proxy_.cut();
            ++spells_;
            continue;
        }
        proxy_.shut();
        ++spells_;
        const bool going = sleep(length(random));
        // Opened again even when the sleep was ended by a stop, so a spell never leaves the proxy
        // shut.
        proxy_.open();
        if (!going)
            return;
    }
}

bool SoakOutages::sleep(double seconds) {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

} // namespace hestova::soak
