/*
 * Gives the system clock a monotonic time in 100 ns units, taken from the steady clock, and
 * registers a factory that makes a new system clock for each request.
 */
#include "dshow/graph/clocks.h"

#include "com/creation.h"

#include <chrono>

namespace zv::dshow {

HRESULT SystemClock::GetTime(REFERENCE_TIME* time) noexcept {
    if (!time)
        return E_POINTER;
    using Units = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10'000'000>>;
    *time = std::chrono::duration_cast<Units>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return S_OK;
}

void registerClockClasses() {
    registerInProcessClass(CLSID_SystemClock, [](IUnknown* outer, const IID& iid, void** object) {
        // A non-null outer object is refused, so the clock cannot be aggregated.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return SystemClock::create()->QueryInterface(iid, object);
    });
}

} // namespace zv::dshow
