#pragma once

// The SDK's threads carry names ("cdv-…") that tools and profilers show.

#include <pthread.h>

namespace cadrivo {

inline void NameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

} // namespace cadrivo
