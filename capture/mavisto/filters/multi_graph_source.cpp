/*
 * Copies samples handed over by a sinker into a partner graph. The filter's Deliver drops samples
 * while the forwarding flag is 0; otherwise it re-times the sample in place and hands it to the
 * output pin. The pin waits for its one buffer, copies data, times, flags and type into it, and
 * sends the copy through an output queue. The queue exists only from Active to Inactive of a
 * connected pin; outside that span, samples, end of stream, flushes and segments go straight to
 * the connected pin. Stop resets the re-timed timeline.
 */
#include "filters/multi_graph_source.h"

#include <cstring>

namespace mavisto {

// Output pin

CMultiGraphSourceStream::CMultiGraphSourceStream(CMultiGraphSourceFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin(u"MGSourceStream", filter, lock, hr, u"Stream"), source_(filter) {}

CMultiGraphSourceStream::~CMultiGraphSourceStream() = default;

HRESULT CMultiGraphSourceStream::CheckMediaType(const CMediaType* type) {
    // Only a type equal to the offered one is accepted; a null type also gets S_FALSE.
    return type && *type == source_->OfferedType() ? S_OK : S_FALSE;
}

HRESULT CMultiGraphSourceStream::GetMediaType(int position, CMediaType* type) {
    // Only position 0 exists: the one offered type.
    if (position != 0)
        return E_INVALIDARG;
    *type = source_->OfferedType();
    return S_OK;
}

HRESULT CMultiGraphSourceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    LONG bytes = 0;
    if (m_mt.majortype == MEDIATYPE_Video) {
        // The bitmap header sits at byte 48 or 72 by format type.
        const BITMAPINFOHEADER* header = bitmapHeader(m_mt);
        // Without a bitmap header the size is 0; a header with biSizeImage 921600 gets one buffer
        // of 921600 bytes.
        bytes = header ? static_cast<LONG>(header->biSizeImage) : 0;
    } else if (m_mt.majortype == MEDIATYPE_Audio) {
        const WAVEFORMATEX* wave = waveFormat(m_mt);
        // One second of audio: 48000 Hz 16-bit stereo has nAvgBytesPerSec 192000, so the buffer
        // holds 192000 bytes.
        bytes = wave ? static_cast<LONG>(wave->nAvgBytesPerSec) : 0;
    } else {
        // Major types other than video and audio are refused with this error.
        return VFW_E_NO_TIME_FORMAT_SET;
    }
    request->cBuffers = 1;
    request->cbBuffer = bytes;
    ALLOCATOR_PROPERTIES actual{};
    if (const HRESULT hr = allocator->SetProperties(request, &actual); FAILED(hr))
        return hr;
    // The allocator may grant less than was asked; a buffer smaller than the computed size fails
    // the connection.
    return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

HRESULT CMultiGraphSourceStream::Active() {
    CAutoLock lock(m_pLock);
    // An unconnected pin gets no queue and still returns S_OK.
    if (!IsConnected())
        return S_OK;
    {
        const std::lock_guard queueLock(queueMutex_);
        // An existing queue is reused. If making one fails, the base pin is not activated and the
        // error is returned.
        if (!queue_) {
            HRESULT hr = S_OK;
            // The queue sends to the connected input pin.
            auto made = std::unique_ptr<COutputQueue>(new (std::nothrow) COutputQueue(m_Connected, &hr));
            if (!made)
                return E_OUTOFMEMORY;
            if (FAILED(hr))
                return hr;
            queue_ = std::move(made);
        }
    }
    return CBaseOutputPin::Active();
}

HRESULT CMultiGraphSourceStream::Inactive() {
    CAutoLock lock(m_pLock);
    {
        const std::lock_guard queueLock(queueMutex_);
        // The queue is deleted before the base pin goes inactive, and the base result is not
        // passed on.
        queue_.reset();
    }
    CBaseOutputPin::Inactive();
    return S_OK;
}

HRESULT CMultiGraphSourceStream::Deliver(IMediaSample* sample) {
    ComPtr<IMediaSample> copy;
    // With a single buffer, this waits until the previous copy is released downstream.
    if (const HRESULT hr = GetDeliveryBuffer(copy.put(), nullptr, nullptr, 0); FAILED(hr))
        return hr;
    if (const HRESULT hr = CopySample(sample, copy.get()); FAILED(hr))
        return hr;
    // The queue lock is taken only after the copy, so Active and Inactive wait just for the
    // hand-off.
    const std::lock_guard queueLock(queueMutex_);
    // The queue takes over the copy's reference; without a queue the copy is delivered directly
    // and released when copy goes out of scope.
    if (queue_)
        return queue_->Receive(copy.release());
    return CBaseOutputPin::Deliver(copy.get());
}

template <class Queued, class Direct>
HRESULT CMultiGraphSourceStream::ThroughQueue(Queued queued, Direct direct) {
    // Queue operations return nothing, so a queued call reports S_OK.
    const std::lock_guard queueLock(queueMutex_);
    if (!queue_)
        return direct();
    queued(*queue_);
    return S_OK;
}

HRESULT CMultiGraphSourceStream::DeliverEndOfStream() {
    return ThroughQueue([](COutputQueue& queue) { queue.EOS(); },
                        [this] { return CBaseOutputPin::DeliverEndOfStream(); });
}

HRESULT CMultiGraphSourceStream::DeliverBeginFlush() {
    return ThroughQueue([](COutputQueue& queue) { queue.BeginFlush(); },
                        [this] { return CBaseOutputPin::DeliverBeginFlush(); });
}

HRESULT CMultiGraphSourceStream::DeliverEndFlush() {
    return ThroughQueue([](COutputQueue& queue) { queue.EndFlush(); },
                        [this] { return CBaseOutputPin::DeliverEndFlush(); });
}

HRESULT CMultiGraphSourceStream::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // Captures by reference, since either lambda runs before this call returns.
    return ThroughQueue([&](COutputQueue& queue) { queue.NewSegment(start, stop, rate); },
                        [&] { return CBaseOutputPin::DeliverNewSegment(start, stop, rate); });
}

HRESULT CMultiGraphSourceStream::CopySample(IMediaSample* source, IMediaSample* destination) {
    if (!source || !destination)
        return E_POINTER;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    source->GetPointer(&from);
    destination->GetPointer(&to);
    const LONG length = source->GetActualDataLength();
    // A sample longer than the partner's buffer is refused, not cut.
    if (length < 0 || length > destination->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    // A zero-length sample copies no bytes but still gets its times, flags and length.
    if (length > 0)
        std::memcpy(to, from, static_cast<std::size_t>(length));

    REFERENCE_TIME start = 0, stop = 0;
    // Times are copied only when both are set (S_OK); a sample with only a start time, or none,
    // has its times left uncopied.
    if (source->GetTime(&start, &stop) == S_OK)
        destination->SetTime(&start, &stop);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        destination->SetMediaTime(&mediaStart, &mediaStop);

    struct Mark {
        HRESULT (IMediaSample::*get)();
        HRESULT (IMediaSample::*set)(BOOL);
    };
    // Each flag is copied as TRUE for S_OK and FALSE for S_FALSE; any other result stops with
    // E_UNEXPECTED after the data and times have been copied.
    for (const Mark mark : {Mark{&IMediaSample::IsSyncPoint, &IMediaSample::SetSyncPoint},
                            Mark{&IMediaSample::IsPreroll, &IMediaSample::SetPreroll},
                            Mark{&IMediaSample::IsDiscontinuity, &IMediaSample::SetDiscontinuity}}) {
        const HRESULT hr = (source->*mark.get)();
        if (hr != S_OK && hr != S_FALSE)
            return E_UNEXPECTED;
        (destination->*mark.set)(hr == S_OK ? TRUE : FALSE);
    }

    AM_MEDIA_TYPE* type = nullptr;
    // The media type is passed on as read, null when it did not change, and the returned copy is
    // then freed.
    source->GetMediaType(&type);
    destination->SetMediaType(type);
    DeleteMediaType(type);
    // The length is set last, to the number of bytes copied.
    return destination->SetActualDataLength(length);
}

// Filter

CMultiGraphSourceFilter::CMultiGraphSourceFilter(HRESULT* hr)
    : CBaseFilter(u"MGSourceFilter", nullptr, &lock_, GUID_NULL, hr),
      stream_(std::make_unique<CMultiGraphSourceStream>(this, &lock_, hr)) {}

CMultiGraphSourceFilter::~CMultiGraphSourceFilter() = default;

HRESULT CMultiGraphSourceFilter::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IMultiGraphSource)
        return GetInterface(static_cast<IMultiGraphSource*>(this), object);
    if (iid == IID_IMultiGraphSourceMisc)
        return GetInterface(static_cast<IMultiGraphSourceMisc*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CMultiGraphSourceFilter::GetPin(int index) {
    return index == 0 ? stream_.get() : nullptr;
}

HRESULT CMultiGraphSourceFilter::Stop() noexcept {
    {
        const std::lock_guard timing(timingMutex_);
        // Both running stops go back to 0, the point the first re-timed sample of the next run
        // starts from.
        runningStop_ = 0;
        runningMediaStop_ = 0;
    }
    return CBaseFilter::Stop();
}

HRESULT CMultiGraphSourceFilter::SetMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(&lock_);
    // A connected pin keeps the type it was connected with.
    if (stream_->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    type_ = *type;
    return S_OK;
}

CMediaType CMultiGraphSourceFilter::OfferedType() {
    CAutoLock lock(&lock_);
    return type_;
}

HRESULT CMultiGraphSourceFilter::SetTiming(BOOL retime, BOOL retimeMedia, const REFERENCE_TIME* base) {
    const std::lock_guard timing(timingMutex_);
    retime_ = retime;
    retimeMedia_ = retimeMedia;
    // A null base keeps the base set before.
    if (base)
        base_ = *base;
    return S_OK;
}

HRESULT CMultiGraphSourceFilter::Deliver(IMediaSample* sample, const REFERENCE_TIME*) {
    // A dropped sample still reports S_OK to the caller.
    if (forwarding_.load() == 0)
        return S_OK;
    // The caller's own sample is re-timed before the copy, so both the caller's sample and the
    // copy carry the new times.
    Retime(sample);
    return stream_->Deliver(sample);
}

void CMultiGraphSourceFilter::Retime(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    // A sample whose GetTime fails passes on with neither its times nor its media times changed.
    if (FAILED(sample->GetTime(&start, &stop)))
        return;
    const std::lock_guard timing(timingMutex_);
    if (retime_) {
        // Each sample starts where the previous one stopped; with a base of 0, samples timed
        // 500-900 and 900-1300 become 0-400 and 400-800.
        REFERENCE_TIME newStart = base_ + runningStop_;
        REFERENCE_TIME newStop = newStart + (stop - start);
        runningStop_ = newStop;
        sample->SetTime(&newStart, &newStop);
    } else {
        // Without re-timing, the sample's times are cleared.
        sample->SetTime(nullptr, nullptr);
    }
    if (retimeMedia_) {
        LONGLONG mediaStart = 0, mediaStop = 0;
        if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop))) {
            // Media times run on from 0 without the base; media times 10-11 and 11-12 become 0-1
            // and 1-2.
            LONGLONG newStart = runningMediaStop_;
            LONGLONG newStop = newStart + (mediaStop - mediaStart);
            runningMediaStop_ = newStop;
            sample->SetMediaTime(&newStart, &newStop);
        }
    } else {
        // Without media re-timing, the media times are cleared.
        sample->SetMediaTime(nullptr, nullptr);
    }
}

} // namespace mavisto
