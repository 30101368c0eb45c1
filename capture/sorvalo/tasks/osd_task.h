// The on-screen display of one device: up to three items drawn into every frame, and the clock
// thread that renders the clock item again every second while it is shown.
#pragma once

#include "tasks/osd_renderer.h"

#include <mutex>
#include <thread>

namespace sorvalo {

class COSDIspTask final : public TaskSkeleton<IOSDSet> {
public:
    ~COSDIspTask() override;

    // index 0 to 2 (else E_INVALIDARG); a null text clears the item. Setting the clock stops it.
    HRESULT SetOSD(int index, int x, int y, const char* text, int fontSize, const char* faceName,
                   COLORREF textColour, COLORREF backgroundColour, int blend, BYTE alpha) override;
    // -1 for an empty slot. Index 1 starts or stops the clock.
    HRESULT Enable(int index, int on) override;
    // 1 when no item is set.
    HRESULT IsEmpty() override;
    HRESULT Process(IMediaSample* sample) noexcept override;

private:
    void mediaTypeChanged(const AM_MEDIA_TYPE& type, const FrameLayout& layout) override;
    void startClock();
    // The thread to join once the lock is left (its tick takes the lock).
    std::jthread stopClock();

    std::mutex lock_;
    COSDImpl renderer_;
    std::jthread clock_;
};

} // namespace sorvalo
