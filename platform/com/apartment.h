// The single-threaded apartment of an object: calls are served only on the thread that created it.
#pragma once

#include "com/hresult.h"

#include <thread>

namespace zv::com {

class ApartmentThread {
public:
    // S_OK on the creating thread, RPC_E_WRONG_THREAD elsewhere.
    HRESULT check() const { return std::this_thread::get_id() == owner_ ? S_OK : RPC_E_WRONG_THREAD; }

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

} // namespace zv::com
