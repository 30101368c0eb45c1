/*
 * Guards its COSDImpl with lock_, which each public call, the media type change and every clock
 * tick take. Enable on slot 1 starts the clock thread. Enable off, SetOSD on slot 1 and
 * destruction stop it. stopClock hands the thread back so it is joined only after lock_ is
 * released, because a tick waiting for that lock would otherwise deadlock the join.
 */
#include "tasks/osd_task.h"

#include <chrono>
#include <condition_variable>

namespace sorvalo {

COSDIspTask::~COSDIspTask() {
    // Declared outside the locked scope so the join happens after the lock is released.
    std::jthread clock;
    {
        const std::lock_guard lock(lock_);
        clock = stopClock();
    }
}

HRESULT COSDIspTask::SetOSD(int index, int x, int y, const char* text, int fontSize, const char* faceName,
                            COLORREF textColour, COLORREF backgroundColour, int blend, BYTE alpha) {
    if (index < 0 || index >= COSDImpl::kItems)
        return E_INVALIDARG;
    // Declared before the lock guard, so it is destroyed, and joined, after the guard releases
    // lock_.
    std::jthread stopped;
    const std::lock_guard lock(lock_);
    if (index == COSDImpl::kClock)
        stopped = stopClock();
    if (!text) {
        renderer_.SetItem(index, nullptr);
    } else {
        const OSDItem item{index, text, fontSize,   faceName ? faceName : "",
                           x,     y,    textColour, backgroundColour,
                           blend, alpha};
        renderer_.SetItem(index, &item);
    }
    return S_OK;
}

HRESULT COSDIspTask::Enable(int index, int on) {
    std::jthread stopped;
    const std::lock_guard lock(lock_);
    if (index == COSDImpl::kClock) {
        if (on)
            startClock();
        else
            stopped = stopClock();
    }
    return renderer_.EnableItem(index, on);
}

HRESULT COSDIspTask::IsEmpty() {
    const std::lock_guard lock(lock_);
    return renderer_.IsEmpty() ? 1 : 0;
}

HRESULT COSDIspTask::Process(IMediaSample* sample) noexcept {
    const std::lock_guard lock(lock_);
    if (renderer_.IsEmpty() || !layout())
        return S_OK;
    if (BYTE* pixels = FramePixels(sample, *layout()))
        renderer_.Draw(pixels, layout()->height, layout()->rowStep);
    return S_OK;
}

void COSDIspTask::mediaTypeChanged(const AM_MEDIA_TYPE& type, const FrameLayout& layout) {
    const std::lock_guard lock(lock_);
    // Other subtypes keep the previous rendering format.
    if (type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == MEDIASUBTYPE_RGB24 ||
        type.subtype == MEDIASUBTYPE_RGB32)
        renderer_.SetFormat(layout.format);
}

void COSDIspTask::startClock() {
    // A running clock is left alone, so repeated Enable calls start only one thread.
    if (clock_.joinable() && !clock_.get_stop_token().stop_requested())
        return;
    clock_ = std::jthread([this](std::stop_token stop) {
        std::mutex idle;
        std::condition_variable_any tick;
        std::unique_lock wait(idle);
        // The predicate is never true, so the wait wakes once a second or early when a stop is
        // requested.
        while (!tick.wait_for(wait, stop, std::chrono::seconds(1), [] { return false; }) &&
               !stop.stop_requested()) {
            const std::lock_guard lock(lock_);
            // A stop may have been requested while the tick waited for the lock.
            if (!stop.stop_requested())
                renderer_.RefreshClock();
        }
    });
}

std::jthread COSDIspTask::stopClock() {
    clock_.request_stop();
    return std::move(clock_);
}

} // namespace sorvalo
