// Allocators: a fixed set of samples handed out by GetBuffer. GetBuffer waits while every sample
// is out; Decommit wakes the waiters (they get VFW_E_NOT_COMMITTED) and the memory is freed once
// every sample is back.
#pragma once

#include "dshow/base/sample.h"
#include "dshow/base/unknown.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace zv::dshow {

class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(const WCHAR* name, IUnknown* outer, HRESULT* hr);
    ~CBaseAllocator() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) noexcept override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) noexcept override;
    HRESULT Commit() noexcept override;
    HRESULT Decommit() noexcept override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                      DWORD flags) noexcept override;
    HRESULT ReleaseBuffer(IMediaSample* sample) noexcept override;

    bool IsCommitted() const;

protected:
    // Makes the samples for the properties set (called by Commit under the lock).
    virtual HRESULT Alloc() = 0;
    // Frees the samples and their memory (every sample is back).
    virtual void Free() = 0;

    std::vector<CMediaSample*> m_samples; // all samples the allocator made
    LONG m_lCount = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    bool m_bChanged = false; // properties changed since the samples were made

private:
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<CMediaSample*> free_;
    bool committed_ = false;
    bool decommitInProgress_ = false;
};

// Samples in one block of memory of its own.
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(const WCHAR* name, IUnknown* outer, HRESULT* hr);
    ~CMemAllocator() override;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    std::vector<BYTE> memory_;
};

} // namespace zv::dshow
