// A buffer of an allocator and the properties that travel with it.
#pragma once

#include "dshow/interfaces.h"

#include <atomic>

namespace zv::dshow {

class CBaseAllocator;

// Its references belong to the allocator: when the last is released the sample goes back to it.
class CMediaSample : public IMediaSample2 {
public:
    CMediaSample(const WCHAR* name, CBaseAllocator* allocator, HRESULT* hr, BYTE* buffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();

    HRESULT QueryInterface(const IID& iid, void** object) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;

    HRESULT GetPointer(BYTE** buffer) noexcept override;
    LONG GetSize() noexcept override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) noexcept override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) noexcept override;
    HRESULT IsSyncPoint() noexcept override;
    HRESULT SetSyncPoint(BOOL sync) noexcept override;
    HRESULT IsPreroll() noexcept override;
    HRESULT SetPreroll(BOOL preroll) noexcept override;
    LONG GetActualDataLength() noexcept override;
    HRESULT SetActualDataLength(LONG length) noexcept override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) noexcept override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) noexcept override;
    HRESULT IsDiscontinuity() noexcept override;
    HRESULT SetDiscontinuity(BOOL discontinuity) noexcept override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) noexcept override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) noexcept override;
    HRESULT GetProperties(DWORD size, BYTE* properties) noexcept override;
    HRESULT SetProperties(DWORD size, const BYTE* properties) noexcept override;

    // Points the sample at another buffer (allocators that own the memory).
    HRESULT SetPointer(BYTE* buffer, LONG length);

protected:
    friend class CBaseAllocator;
    // Back to a fresh state for the next GetBuffer.
    void ResetProperties();

    DWORD m_dwFlags = 0; // AM_SAMPLE_* flags
    DWORD m_dwTypeSpecificFlags = 0;
    BYTE* m_pBuffer;
    LONG m_lActual;
    LONG m_cbBuffer;
    CBaseAllocator* m_pAllocator;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONGLONG m_MediaEnd = 0;
    bool m_mediaTimeValid = false;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    DWORD m_dwStreamId = AM_STREAM_MEDIA;
    std::atomic<LONG> m_cRef{0};
};

} // namespace zv::dshow
