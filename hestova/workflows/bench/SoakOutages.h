// Spells in which the proxy refuses new connections, as a network that is out now and then.
#pragma once

#include "odbc/testing/dropping_proxy.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hestova::soak {

// Shuts the proxy to new connections for 1-3 s at random times, `meanGap` seconds apart on average
// (none when 0), until destroyed.
class SoakOutages {
public:
    SoakOutages(zv::odbc::testing::DroppingProxy& proxy, double meanGap, unsigned seed);
    ~SoakOutages();
    SoakOutages(const SoakOutages&) = delete;
    SoakOutages& operator=(const SoakOutages&) = delete;

    int spells() const { return spells_; }

private:
    void run(double meanGap, unsigned seed);
    // False when stopped meanwhile.
    bool sleep(double seconds);

    zv::odbc::testing::DroppingProxy& proxy_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;
    std::atomic<int> spells_{0};
    std::thread thread_;
};

} // namespace hestova::soak
