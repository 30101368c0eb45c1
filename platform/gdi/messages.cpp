/*
 * Keeps a first-in, first-out queue of posted messages for each window handle, in one map shared
 * by all threads and guarded by one mutex. PostMessage appends to the queue and PeekMessage reads
 * the front, popping it on request. A destroyed window's queue is dropped lazily, the next time
 * PeekMessage is asked about that handle.
 */
#include "gdi/messages.h"

#include <deque>
#include <map>
#include <mutex>

namespace zv::gdi {

namespace {

std::mutex queuesMutex;
std::map<HWND, std::deque<MSG>> queues;

} // namespace

bool PostMessage(HWND window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!IsWindow(window)) {
        return false;
    }
    std::lock_guard lock(queuesMutex);
    queues[window].push_back({window, message, wParam, lParam});
    return true;
}

bool PeekMessage(MSG* msg, HWND window, bool remove) {
    std::lock_guard lock(queuesMutex);
    // A destroyed window's messages go with it.
    if (!IsWindow(window)) {
        queues.erase(window);
        return false;
    }
    auto found = queues.find(window);
    if (found == queues.end() || found->second.empty()) {
        return false;
    }
    // msg may be null when the caller only wants to know whether a message is waiting.
    if (msg != nullptr) {
        *msg = found->second.front();
    }
    if (remove) {
        found->second.pop_front();
    }
    return true;
}

} // namespace zv::gdi
