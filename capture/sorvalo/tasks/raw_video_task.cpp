/*
 * Calls the host's callback with the frame's pointer and layout while holding lock_, which
 * SetCallback also takes, so a callback that was replaced is never running when SetCallback
 * returns.
 */
#include "tasks/raw_video_task.h"

namespace sorvalo {

HRESULT CRawVideoSorvaloIspTask::SetCallback(DXRawVideoCallback callback, void* user) {
    const std::lock_guard lock(lock_);
    callback_ = callback;
    user_ = user;
    return S_OK;
}

HRESULT CRawVideoSorvaloIspTask::Process(IMediaSample* sample) noexcept {
    const std::lock_guard lock(lock_);
    if (!callback_ || !layout())
        return S_OK;
    const FrameLayout& frame = *layout();
    if (BYTE* pixels = FramePixels(sample, frame))
        callback_(pixels, frame.format, frame.width, frame.height, frame.rowStep, user_);
    return S_OK;
}

} // namespace sorvalo
