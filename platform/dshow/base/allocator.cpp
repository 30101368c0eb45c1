/*
 * The sample pool behind IMemAllocator: SetProperties records sizes, Commit builds samples through
 * the subclass's Alloc, GetBuffer hands out free samples and ReleaseBuffer takes them back. One
 * mutex guards the free list and the flags, and a condition variable wakes GetBuffer callers when
 * a sample returns or the pool is decommitted. Decommit frees nothing while samples are out: it
 * marks a pending decommit and the last ReleaseBuffer frees, unless a Commit with unchanged
 * properties revives the pool first. CMemAllocator carves every sample from one aligned byte
 * vector.
 */
#include "dshow/base/allocator.h"

#include <new>

namespace zv::dshow {

CBaseAllocator::CBaseAllocator(const WCHAR* name, IUnknown* outer, HRESULT* hr) : CUnknown(name, outer, hr) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Refused while committed or while any sample is out. It only records the values and marks them
// changed; memory is made at the next Commit. Alignment 0 counts as 1 and must be a power of two:
// 16 passes since 16 & 15 is 0, 12 fails since 12 & 11 is 8.
HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) noexcept {
    if (!request || !actual)
        return E_POINTER;
    const std::lock_guard lock(mutex_);
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    if (free_.size() != m_samples.size())
        return VFW_E_BUFFERS_OUTSTANDING;
    const LONG alignment = request->cbAlign ? request->cbAlign : 1;
    if (alignment < 0 || (alignment & (alignment - 1)) || request->cBuffers < 0 || request->cbBuffer < 0 ||
        request->cbPrefix < 0)
        return request->cbAlign < 0 || (alignment & (alignment - 1)) ? VFW_E_BADALIGN : E_INVALIDARG;
    m_lCount = request->cBuffers;
    m_lSize = request->cbBuffer;
    m_lAlignment = alignment;
    m_lPrefix = request->cbPrefix;
    m_bChanged = true;
    *actual = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) noexcept {
    if (!properties)
        return E_POINTER;
    const std::lock_guard lock(mutex_);
    *properties = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
    return S_OK;
}

HRESULT CBaseAllocator::Commit() noexcept {
    const std::lock_guard lock(mutex_);
    if (committed_)
        return S_OK;
    // Commit needs a positive count and size from an earlier SetProperties.
    if (m_lCount <= 0 || m_lSize <= 0)
        return VFW_E_SIZENOTSET;
    // Samples still out from before a decommit are reused once back; new ones only after a change.
    if (decommitInProgress_ && !m_bChanged) {
        decommitInProgress_ = false;
        committed_ = true;
        return S_OK;
    }
    if (free_.size() != m_samples.size())
        return VFW_E_BUFFERS_OUTSTANDING;
    decommitInProgress_ = false;
    // Samples are rebuilt only after a property change or when none exist; otherwise the previous
    // set is reused as it stands.
    if (m_bChanged || m_samples.empty()) {
        Free();
        m_samples.clear();
        free_.clear();
        try {
            // Alloc may throw bad_alloc from vector growth or new, which must not leave this
            // noexcept method.
            if (const HRESULT hr = Alloc(); FAILED(hr))
                return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // Every new sample starts out free.
        free_ = m_samples;
        m_bChanged = false;
    }
    committed_ = true;
    return S_OK;
}

HRESULT CBaseAllocator::Decommit() noexcept {
    {
        const std::lock_guard lock(mutex_);
        if (!committed_)
            return S_OK;
        committed_ = false;
        // With samples out, freeing waits for ReleaseBuffer; with none out, the memory stays until
        // the next change or destruction.
        if (free_.size() != m_samples.size())
            decommitInProgress_ = true;
    }
    // Every GetBuffer waiter wakes, sees committed_ false and returns VFW_E_NOT_COMMITTED.
    returned_.notify_all();
    return S_OK;
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                  DWORD flags) noexcept {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock lock(mutex_);
        // The state is checked again after each wake, since another caller may have taken the
        // returned sample.
        for (;;) {
            if (!committed_)
                return VFW_E_NOT_COMMITTED;
            if (!free_.empty())
                break;
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            returned_.wait(lock);
        }
        taken = free_.back();
        free_.pop_back();
    }
    // Paired with the NonDelegatingRelease in ReleaseBuffer, so the allocator outlives every
    // sample it has handed out.
    NonDelegatingAddRef(); // each sample out holds the allocator
    taken->ResetProperties();
    taken->SetTime(start, end);
    taken->m_cRef = 1;
    *sample = taken;
    return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample) noexcept {
    if (!sample)
        return E_POINTER;
    {
        const std::lock_guard lock(mutex_);
        free_.push_back(static_cast<CMediaSample*>(sample));
        // The last sample back after a Decommit frees the whole pool.
        if (decommitInProgress_ && free_.size() == m_samples.size()) {
            decommitInProgress_ = false;
            Free();
            m_samples.clear();
            free_.clear();
        }
    }
    returned_.notify_one();
    // Drops the reference GetBuffer took, after the mutex is released.
    NonDelegatingRelease();
    return S_OK;
}

bool CBaseAllocator::IsCommitted() const {
    const std::lock_guard lock(mutex_);
    return committed_;
}

CMemAllocator::CMemAllocator(const WCHAR* name, IUnknown* outer, HRESULT* hr)
    : CBaseAllocator(name, outer, hr) {}

CMemAllocator::~CMemAllocator() {
    Free();
}

CUnknown* CMemAllocator::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) CMemAllocator(u"CMemAllocator", outer, hr);
}

HRESULT CMemAllocator::Alloc() {
    // Each slot holds prefix plus size, rounded up to the alignment: size 1001, prefix 8,
    // alignment 16 gives (1009 + 15) / 16 * 16 = 1024.
    const std::size_t stride = (static_cast<std::size_t>(m_lSize) + m_lPrefix + m_lAlignment - 1) /
                               static_cast<std::size_t>(m_lAlignment) *
                               static_cast<std::size_t>(m_lAlignment);
    // The extra alignment bytes leave room to move the start up to an aligned address inside the
    // vector.
    memory_.assign(stride * static_cast<std::size_t>(m_lCount) + static_cast<std::size_t>(m_lAlignment), 0);
    auto address = reinterpret_cast<std::uintptr_t>(memory_.data());
    // Rounds the address up to the next multiple of the alignment, which works as a mask because
    // the alignment is a power of two.
    address = (address + static_cast<std::uintptr_t>(m_lAlignment) - 1) &
              ~(static_cast<std::uintptr_t>(m_lAlignment) - 1);
    for (LONG i = 0; i < m_lCount; ++i) {
        // Each buffer starts after its prefix, so the prefix bytes lie just before the pointer the
        // sample reports.
        BYTE* buffer = reinterpret_cast<BYTE*>(address + stride * static_cast<std::size_t>(i)) + m_lPrefix;
        m_samples.push_back(new CMediaSample(u"CMemAllocator sample", this, nullptr, buffer, m_lSize));
    }
    return S_OK;
}

// Called by Commit before rebuilding, by the last ReleaseBuffer after a Decommit, and by the
// destructor.
void CMemAllocator::Free() {
    for (CMediaSample* sample : m_samples)
        delete sample;
    m_samples.clear();
    memory_.clear();
    memory_.shrink_to_fit();
}

} // namespace zv::dshow
