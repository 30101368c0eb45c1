// The sinkers at the end of a capture graph. The video sinker passes every frame on at once, in
// every state; the audio sinker passes each sample on when its time comes on the graph's clock.
#pragma once

#include "dshow/base/pos_pass_thru.h"
#include "dshow/base/renderer.h"
#include "filters/source_list.h"

#include <memory>

namespace mavisto {

class CMultiGraphSinkerFilterDump;

class CMultiGraphSinkerInputPin : public CRenderedInputPin {
public:
    CMultiGraphSinkerInputPin(CMultiGraphSinkerFilterDump* filter, CCritSec* lock, HRESULT* hr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT EndOfStream() noexcept override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) noexcept override;
    // Passes the sample on without looking at the filter's state or flushing.
    HRESULT Receive(IMediaSample* sample) noexcept override;
    HRESULT ReceiveCanBlock() noexcept override;

private:
    CMultiGraphSinkerFilterDump* sinker_;
    CCritSec receiveLock_;
};

// "Video Sinker". One lock serves as filter lock, pin lock and source list lock, so a state change
// or an attachment waits for the frame in progress.
class CMultiGraphSinkerFilterDump : public CBaseFilter, public IMultiGraphSinker {
public:
    explicit CMultiGraphSinkerFilterDump(HRESULT* hr = nullptr);
    ~CMultiGraphSinkerFilterDump() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    HRESULT Attach(IMultiGraphSource* source) override;
    void Detach(IMultiGraphSource* source) override;

private:
    friend class CMultiGraphSinkerInputPin;
    HRESULT DeliverSample(IMediaSample* sample);

    CCritSec lock_;
    CMultiGraphSinkerInputPin pin_;
    SourceList sources_;
    std::unique_ptr<CPosPassThru> position_; // made on the first seeking query
};

// "audio sinker".
class CMultiGraphSinkerFilter : public CBaseRenderer, public IMultiGraphSinker {
public:
    explicit CMultiGraphSinkerFilter(HRESULT* hr = nullptr);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    HRESULT Attach(IMultiGraphSource* source) override;
    void Detach(IMultiGraphSource* source) override;

private:
    CCritSec listLock_;
    SourceList sources_{&listLock_};
};

} // namespace mavisto
