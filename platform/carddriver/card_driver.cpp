/*
 * Driver hands out the backend installed by InstallDriver and otherwise a simulated driver. That
 * driver is built once, on first use, from the file named by CARDSIM_CONFIG, or from the default
 * configuration when the variable is unset or empty.
 */
#include "carddriver/card_driver.h"

#include "carddriver/sim_driver.h"

#include <atomic>
#include <cstdlib>

namespace carddriver {
namespace {

std::atomic<DriverBackend*> installed{nullptr};

DriverBackend& DefaultDriver() {
    static SimulatedDriver driver([] {
        const char* file = std::getenv("CARDSIM_CONFIG");
        // An empty CARDSIM_CONFIG counts as unset.
        return file != nullptr && *file != '\0' ? LoadSimConfig(file) : DefaultSimConfig();
    }());
    return driver;
}

} // namespace

DriverBackend& Driver() {
    DriverBackend* backend = installed.load();
    return backend != nullptr ? *backend : DefaultDriver();
}

void InstallDriver(DriverBackend* backend) {
    installed.store(backend);
}

} // namespace carddriver
