// Tasks that turn every frame upside down or mirror it left to right while they are enabled.
#pragma once

#include "tasks/task_skeleton.h"

#include <atomic>

namespace sorvalo {

class CFlipVideoIspTask final : public TaskSkeleton<IFlipVideo> {
public:
    // Read by the next frame, without a lock.
    HRESULT Enable(int on) override;
    HRESULT Process(IMediaSample* sample) noexcept override;

private:
    std::atomic<int> enabled_{0};
};

class CMirrorVideoIspTask final : public TaskSkeleton<IMirrorVideo> {
public:
    HRESULT Enable(int on) override;
    HRESULT Process(IMediaSample* sample) noexcept override;

private:
    std::atomic<int> enabled_{0};
};

// Rows i and height - 1 - i change places; the middle row of an odd height stays.
void FlipRows(BYTE* pixels, const FrameLayout& layout);
// Pixels change places around the middle of each row: a YUY2 pair is one unit whose two lumas
// change places too, also in the middle unit of an odd count.
void MirrorRows(BYTE* pixels, const FrameLayout& layout);

} // namespace sorvalo
