// A one-shot task: armed by Capture, it copies the next frame, or a rectangle of it, into the
// caller's buffer on the streaming thread.
#pragma once

#include "dshow/base/sync.h"
#include "tasks/task_skeleton.h"

#include <chrono>
#include <mutex>

namespace sorvalo {

class CFrameBufferCaptureIspTask final : public TaskSkeleton<IFrameBufferCapture> {
public:
    static constexpr std::chrono::milliseconds kWaitLimit{2000};

    CFrameBufferCaptureIspTask() : TaskSkeleton(u"FrameBuffer") {}

    // A null buffer asks for the whole frame's sizes (E_INVALIDARG). Otherwise waits for the next
    // frame: E_INVALIDARG with the needed size when it does not fit, VFW_E_TIMEOUT when none came
    // within the wait limit. The buffer is never written after the return.
    HRESULT Capture(BYTE* buffer, ULONG bufferSize, ULONG* size, LONG* format, LONG* width, LONG* height,
                    LONG* stride, DXRect* crop) override;
    HRESULT Process(IMediaSample* sample) noexcept override;

private:
    struct Copy {
        ULONG neededSize = 0;
        LONG format = 0;
        LONG width = 0;
        LONG height = 0;
        LONG rowLength = 0;
    };
    Copy copyFrame(const BYTE* pixels, const FrameLayout& frame);

    std::mutex lock_;
    CAMEvent frameEvent_;
    bool armed_ = false;
    BYTE* buffer_ = nullptr;
    ULONG bufferSize_ = 0;
    DXRect crop_{};
    Copy copied_;
};

} // namespace sorvalo
