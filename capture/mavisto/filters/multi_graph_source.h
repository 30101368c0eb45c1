// The first filter of a partner graph: it copies each sample a sinker hands it into its own single
// buffer and sends the copy downstream through an output queue.
#pragma once

#include "dshow/base/output_queue.h"
#include "dshow/base/pins.h"
#include "filters/multi_graph.h"

#include <memory>
#include <mutex>

namespace mavisto {

class CMultiGraphSourceFilter;

class CMultiGraphSourceStream : public CBaseOutputPin {
public:
    CMultiGraphSourceStream(CMultiGraphSourceFilter* filter, CCritSec* lock, HRESULT* hr);
    ~CMultiGraphSourceStream() override;

    // Only the type the filter was given.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // One buffer: a frame of the video type, or one second of the audio type.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    // Waits for the buffer, copies the sample into it and queues the copy.
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Data, times, flags and media type; VFW_E_BUFFER_OVERFLOW when the data does not fit.
    static HRESULT CopySample(IMediaSample* source, IMediaSample* destination);

private:
    // Through the queue while there is one (S_OK), else straight to the connected pin.
    template <class Queued, class Direct>
    HRESULT ThroughQueue(Queued queued, Direct direct);

    CMultiGraphSourceFilter* source_;
    std::mutex queueMutex_; // the queue is made and deleted on the graph's thread, used on the capture thread
    std::unique_ptr<COutputQueue> queue_;
};

// "MGSourceFilter".
class CMultiGraphSourceFilter : public CBaseFilter, public IMultiGraphSource, public IMultiGraphSourceMisc {
public:
    explicit CMultiGraphSourceFilter(HRESULT* hr = nullptr);
    ~CMultiGraphSourceFilter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    // A stopped source starts its re-timed timeline again.
    HRESULT Stop() noexcept override;

    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT Deliver(IMediaSample* sample, const REFERENCE_TIME* now) override;
    HRESULT SetTiming(BOOL retime, BOOL retimeMedia, const REFERENCE_TIME* base) override;
    std::atomic<std::int32_t>* GetForwardingFlag() override { return &forwarding_; }

    // The type offered downstream (a copy).
    CMediaType OfferedType();

private:
    void Retime(IMediaSample* sample);

    CCritSec lock_;
    std::unique_ptr<CMultiGraphSourceStream> stream_;
    CMediaType type_; // under lock_

    std::mutex timingMutex_; // the capture thread re-times while the partner graph's thread stops
    BOOL retime_ = FALSE;
    BOOL retimeMedia_ = FALSE;
    REFERENCE_TIME base_ = 0;
    REFERENCE_TIME runningStop_ = 0;
    LONGLONG runningMediaStop_ = 0;

    std::atomic<std::int32_t> forwarding_{1};
};

} // namespace mavisto
