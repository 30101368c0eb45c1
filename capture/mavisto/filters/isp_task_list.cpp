/*
 * Keeps the list that Walk runs each frame through. Attach gives a task the input's media type,
 * starts it and appends it once; Detach removes and stops it, each under the list's lock.
 */
#include "filters/isp_task_list.h"

#include <algorithm>

namespace mavisto {

HRESULT IspTaskList::Attach(const AM_MEDIA_TYPE* type, IispTask* task) {
    if (!task)
        return E_POINTER;
    CAutoLock lock(&lock_);
    const auto held = ComPtr<IispTask>::share(task);
    if (!type)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = task->SetMediaType(type);
    if (FAILED(hr))
        return hr;
    // A task already listed gets the new media type but is neither started again nor added twice.
    if (std::any_of(tasks_.begin(), tasks_.end(),
                    [task](const auto& listed) { return listed.get() == task; }))
        return hr;
    hr = task->Start();
    if (FAILED(hr))
        return hr;
    tasks_.push_back(held);
    return hr;
}

HRESULT IspTaskList::Detach(IispTask* task) {
    CAutoLock lock(&lock_);
    const auto found = std::find_if(tasks_.begin(), tasks_.end(),
                                    [task](const auto& listed) { return listed.get() == task; });
    // A task that is not in the list is left alone, and S_OK is still returned.
    if (found != tasks_.end()) {
        tasks_.erase(found);
        task->Stop();
    }
    return S_OK;
}

} // namespace mavisto
