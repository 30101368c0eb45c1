/*
 * Counts, per thread, how many times the calling thread has entered without leaving, and never
 * lets that count go below zero.
 */
#include "com/initialization.h"

namespace zv::com {
namespace {
thread_local int entries = 0;
}

HRESULT CoInitializeEx(void*, std::uint32_t) {
    return entries++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (entries > 0)
        --entries;
}

int comEntriesOnThread() {
    return entries;
}

} // namespace zv::com
