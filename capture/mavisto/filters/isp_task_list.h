// The ordered task list of the isp filter and its lock, held for a whole frame's walk.
#pragma once

#include "dshow/base/sync.h"
#include "mavisto/isp_task.h"

#include <vector>

namespace mavisto {

class IspTaskList {
public:
    // type: the isp filter input's connection type, null while it is not connected.
    HRESULT Attach(const AM_MEDIA_TYPE* type, IispTask* task);
    HRESULT Detach(IispTask* task);

    // Every task processes the sample in list order, then deliver(sample) runs, all under the lock.
    template <class Deliver>
    HRESULT Walk(IMediaSample* sample, Deliver&& deliver) {
        CAutoLock lock(&lock_);
        for (const auto& task : tasks_)
            task->Process(sample);
        return deliver(sample);
    }

private:
    CCritSec lock_;
    std::vector<ComPtr<IispTask>> tasks_;
};

} // namespace mavisto
