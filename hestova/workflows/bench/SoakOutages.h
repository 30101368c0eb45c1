// Spells in which the proxy refuses new connections, as a network that is out now and then, and cuts
// of the connections open, which the server does not notice.
#pragma once

#include "odbc/testing/dropping_proxy.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hestova::soak {

// At random times, `meanGap` seconds apart on average (none when 0), until destroyed: shuts the proxy
// to new connections for 1-3 s, or (Cut) cuts every connection open at once.
class SoakOutages {
public:
    enum class Kind { RefuseNew, Cut };
    SoakOutages(zv::odbc::testing::DroppingProxy& proxy, double meanGap, unsigned seed,
                Kind kind = Kind::RefuseNew);
    ~SoakOutages();
    SoakOutages(const SoakOutages&) = delete;
    SoakOutages& operator=(const SoakOutages&) = delete;

    int spells() const { return spells_; }

private:
    void run(double meanGap, unsigned seed, Kind kind);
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
