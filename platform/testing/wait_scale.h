#pragma once
// How many times slower the code under test runs (ZV_TEST_TIME_SCALE, which the sanitizer builds set),
// and time-outs of waits for a peer (a simulator process, another thread, an event) stretched by it.
// Only for waits that end as soon as their condition holds; a wait that must time out keeps its length.
#include <chrono>
#include <cstdlib>

namespace zv {

inline int testTimeScale() {
    static const int scale = [] {
        const char* text = std::getenv("ZV_TEST_TIME_SCALE");
        const int value = text ? std::atoi(text) : 1;
        return value > 0 ? value : 1;
    }();
    return scale;
}

// Milliseconds, as Qt's waits take them.
inline int scaledWait(int milliseconds) {
    return milliseconds * testTimeScale();
}

template <class Rep, class Period>
std::chrono::duration<Rep, Period> scaledWait(std::chrono::duration<Rep, Period> wait) {
    return wait * testTimeScale();
}

} // namespace zv
