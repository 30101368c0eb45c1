// Reference clocks: the system clock (a monotonic time) and a clock tests move by hand.
#pragma once

#include "com/object.h"
#include "dshow/interfaces.h"

#include <atomic>

namespace zv::dshow {

class ReferenceClockBase : public ComObject<IReferenceClock> {
public:
    // Renderers look at the time themselves; one-shot and periodic advice are not offered.
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Unadvise(DWORD_PTR) noexcept override { return E_NOTIMPL; }

private:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IReferenceClock ? static_cast<IReferenceClock*>(this) : nullptr;
    }
};

class SystemClock final : public ReferenceClockBase {
public:
    static ComPtr<IReferenceClock> create() { return adopt<IReferenceClock>(new SystemClock); }
    HRESULT GetTime(REFERENCE_TIME* time) noexcept override;
};

class ManualClock final : public ReferenceClockBase {
public:
    static ComPtr<ManualClock> create() { return ComPtr<ManualClock>::attach(new ManualClock); }
    HRESULT GetTime(REFERENCE_TIME* time) noexcept override {
        if (!time)
            return E_POINTER;
        *time = now_;
        return S_OK;
    }
    void set(REFERENCE_TIME time) { now_ = time; }
    void advance(REFERENCE_TIME by) { now_ += by; }

private:
    std::atomic<REFERENCE_TIME> now_{0};
};

// CLSID_SystemClock for CoCreateInstance.
void registerClockClasses();

} // namespace zv::dshow
