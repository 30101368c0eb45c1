/*
 * A media sample: a buffer pointer it never frees, plus timing, flags, a stream id and an optional
 * attached media type. When the reference count reaches zero, the sample is handed back to its
 * allocator with ReleaseBuffer instead of being deleted. Bits in m_dwFlags back the time, stop,
 * sync, preroll, discontinuity and type-changed queries. GetProperties and SetProperties copy
 * these fields through a caller-sized prefix of AM_SAMPLE2_PROPERTIES. The attached type is a deep
 * copy owned by the sample and freed on replace, reset and destruction.
 */
#include "dshow/base/sample.h"

#include "dshow/base/allocator.h"
#include "dshow/media_type.h"

#include <algorithm>
#include <cstring>

namespace zv::dshow {

CMediaSample::CMediaSample(const WCHAR*, CBaseAllocator* allocator, HRESULT* hr, BYTE* buffer, LONG length)
    : m_pBuffer(buffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(allocator) {
    if (hr && !allocator)
        *hr = E_OUTOFMEMORY;
}

CMediaSample::~CMediaSample() {
    // Only the attached media type is freed; the buffer is not.
    DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(const IID& iid, void** object) noexcept {
    if (!object)
        return E_POINTER;
    // All three IIDs return the same IMediaSample2 pointer, which is also a valid IMediaSample and
    // IUnknown.
    if (iid == IID_IUnknown || iid == IID_IMediaSample || iid == IID_IMediaSample2) {
        *object = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() noexcept {
    return static_cast<ULONG>(++m_cRef);
}

ULONG CMediaSample::Release() noexcept {
    const LONG left = --m_cRef;
    // At zero the sample is not deleted; the allocator takes it back.
    if (left == 0)
        m_pAllocator->ReleaseBuffer(this);
    return static_cast<ULONG>(left);
}

HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length) {
    // A negative length is refused; zero is allowed. The actual length is reset to the whole new
    // buffer.
    if (length < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = length;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) noexcept {
    if (!buffer)
        return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize() noexcept {
    return m_cbBuffer;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) noexcept {
    // The time-valid check comes before the null check, so a sample without a time returns
    // VFW_E_SAMPLE_TIME_NOT_SET even for null arguments.
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (!start || !end)
        return E_POINTER;
    *start = m_Start;
    if (m_dwFlags & AM_SAMPLE_STOPVALID) {
        *end = m_End;
        return S_OK;
    }
    *end = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) noexcept {
    // A null start clears both times even when end is given; an end without a start is ignored.
    m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (start) {
        m_Start = *start;
        m_dwFlags |= AM_SAMPLE_TIMEVALID;
        if (end) {
            m_End = *end;
            m_dwFlags |= AM_SAMPLE_STOPVALID;
        }
    }
    return S_OK;
}

namespace {
HRESULT flagResult(DWORD flags, DWORD flag) {
    return flags & flag ? S_OK : S_FALSE;
}
void setFlag(DWORD& flags, DWORD flag, BOOL on) {
    flags = on ? flags | flag : flags & ~flag;
}
} // namespace

HRESULT CMediaSample::IsSyncPoint() noexcept {
    return flagResult(m_dwFlags, AM_SAMPLE_SPLICEPOINT);
}
HRESULT CMediaSample::SetSyncPoint(BOOL sync) noexcept {
    setFlag(m_dwFlags, AM_SAMPLE_SPLICEPOINT, sync);
    return S_OK;
}
HRESULT CMediaSample::IsPreroll() noexcept {
    return flagResult(m_dwFlags, AM_SAMPLE_PREROLL);
}
HRESULT CMediaSample::SetPreroll(BOOL preroll) noexcept {
    setFlag(m_dwFlags, AM_SAMPLE_PREROLL, preroll);
    return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() noexcept {
    return flagResult(m_dwFlags, AM_SAMPLE_DATADISCONTINUITY);
}
HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) noexcept {
    setFlag(m_dwFlags, AM_SAMPLE_DATADISCONTINUITY, discontinuity);
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() noexcept {
    return m_lActual;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) noexcept {
    // The range is 0 to m_cbBuffer inclusive: with a 4096-byte buffer, 4096 is accepted and 4097
    // gives VFW_E_BUFFER_OVERFLOW.
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) noexcept {
    if (!type)
        return E_POINTER;
    *type = nullptr;
    // A stored type without the type-changed flag is not reported. The type returned is a fresh
    // copy owned by the caller.
    if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType)
        return S_FALSE;
    *type = CreateMediaType(m_pMediaType);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) noexcept {
    // The old type is dropped first, so a null type or a failed copy leaves the sample with no
    // type and the flag cleared.
    DeleteMediaType(std::exchange(m_pMediaType, nullptr));
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    if (!type)
        return S_OK;
    m_pMediaType = CreateMediaType(type);
    if (!m_pMediaType)
        return E_OUTOFMEMORY;
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) noexcept {
    if (!m_mediaTimeValid)
        return VFW_E_MEDIA_TIME_NOT_SET;
    if (!start || !end)
        return E_POINTER;
    *start = m_MediaStart;
    *end = m_MediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) noexcept {
    // Both pointers are needed; if either is null the media time is marked unset.
    m_mediaTimeValid = start && end;
    if (m_mediaTimeValid) {
        m_MediaStart = *start;
        m_MediaEnd = *end;
    }
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD size, BYTE* properties) noexcept {
    if (!properties)
        return E_POINTER;
    // A smaller size copies only that prefix. cbData records the size asked for, and pMediaType is
    // the sample's own pointer, not a copy, so the caller must not free it.
    if (size > sizeof(AM_SAMPLE2_PROPERTIES))
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES all{};
    all.cbData = size;
    all.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    all.dwSampleFlags = m_dwFlags;
    all.lActual = m_lActual;
    all.tStart = m_Start;
    all.tStop = m_End;
    all.dwStreamId = m_dwStreamId;
    all.pMediaType = m_dwFlags & AM_SAMPLE_TYPECHANGED ? m_pMediaType : nullptr;
    all.pbBuffer = m_pBuffer;
    all.cbBuffer = m_cbBuffer;
    std::memcpy(properties, &all, size);
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD size, const BYTE* properties) noexcept {
    if (!properties)
        return E_POINTER;
    if (size > sizeof(AM_SAMPLE2_PROPERTIES))
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES all{};
    std::memcpy(&all, properties, size);
    // given(end) is true when the caller's prefix covers a field through its last byte; fields
    // only partly covered are not applied.
    const auto given = [size](std::size_t end) {
        return size >= end;
    };
    // The buffer stays the sample's; a length beyond it is refused before anything changes.
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, lActual) + sizeof(LONG)) &&
        (all.lActual < 0 || all.lActual > m_cbBuffer))
        return VFW_E_BUFFER_OVERFLOW;
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags) + sizeof(DWORD)))
        m_dwTypeSpecificFlags = all.dwTypeSpecificFlags;
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags) + sizeof(DWORD)))
        m_dwFlags = (all.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (m_dwFlags & AM_SAMPLE_TYPECHANGED);
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, lActual) + sizeof(LONG)))
        m_lActual = all.lActual;
    // tStart lies before tStop, so a prefix that covers tStop covers both times. Whether they
    // count as valid comes from the time bits in dwSampleFlags.
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, tStop) + sizeof(REFERENCE_TIME))) {
        m_Start = all.tStart;
        m_End = all.tStop;
    }
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) + sizeof(DWORD)))
        m_dwStreamId = all.dwStreamId;
    // The type is replaced only when the caller's flags ask for it; the fields above are already
    // applied if the copy then fails.
    if (given(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(AM_MEDIA_TYPE*)) &&
        (all.dwSampleFlags & AM_SAMPLE_TYPECHANGED))
        return SetMediaType(all.pMediaType);
    return S_OK;
}

void CMediaSample::ResetProperties() {
    // Clearing the flags also marks both times invalid, so GetTime then reports no time; the
    // actual length returns to the full buffer and the stream id to AM_STREAM_MEDIA.
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_lActual = m_cbBuffer;
    m_mediaTimeValid = false;
    DeleteMediaType(std::exchange(m_pMediaType, nullptr));
}

} // namespace zv::dshow
