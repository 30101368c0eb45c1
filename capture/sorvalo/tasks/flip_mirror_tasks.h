// Tasks that turn every frame upside down or mirror it left to right while they are enabled.
#pragma once

#include "tasks/task_skeleton.h"

#include <atomic>

namespace sorvalo {

// Rows i and height - 1 - i change places; the middle row of an odd height stays.
void FlipRows(BYTE* pixels, const FrameLayout& layout);
// Pixels change places around the middle of each row: a YUY2 pair is one unit whose two lumas
// change places too, also in the middle unit of an odd count.
void MirrorRows(BYTE* pixels, const FrameLayout& layout);

// Changes every frame in place by one function while it is enabled.
template <class Control, void (*Change)(BYTE*, const FrameLayout&)>
class FrameChangeTask : public TaskSkeleton<Control> {
public:
    // Read by the next frame, without a lock.
    HRESULT Enable(int on) override {
        enabled_.store(on, std::memory_order_relaxed);
        return S_OK;
    }
    HRESULT Process(IMediaSample* sample) noexcept override {
        const auto& layout = this->layout();
        if (!enabled_.load(std::memory_order_relaxed) || !layout)
            return S_OK;
        if (BYTE* pixels = FramePixels(sample, *layout))
            Change(pixels, *layout);
        return S_OK;
    }

private:
    std::atomic<int> enabled_{0};
};

class CFlipVideoIspTask final : public FrameChangeTask<IFlipVideo, FlipRows> {};
class CMirrorVideoIspTask final : public FrameChangeTask<IMirrorVideo, MirrorRows> {};

} // namespace sorvalo
