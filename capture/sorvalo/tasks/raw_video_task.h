// A task that hands every frame to the host's callback, in place, before the frame goes on.
#pragma once

#include "tasks/task_skeleton.h"

#include <mutex>

namespace sorvalo {

class CRawVideoSorvaloIspTask final : public TaskSkeleton<IRawVideoSorvalo> {
public:
    // Once it returns, a callback replaced or removed is not called again.
    HRESULT SetCallback(DXRawVideoCallback callback, void* user) override;
    HRESULT Process(IMediaSample* sample) noexcept override;

private:
    std::mutex lock_;
    DXRawVideoCallback callback_ = nullptr;
    void* user_ = nullptr;
};

} // namespace sorvalo
