/*
 * Implements the two sinkers that feed attached multi-graph sources. The video sinker's input pin
 * takes its own receiveLock_ and then, in DeliverSample, the filter's single lock, and hands the
 * sample to the source list with a time computed from the graph clock and the run start. The audio
 * sinker lets the base renderer schedule each sample and delivers it from DoRenderSample. Both
 * attach sources against their input pin.
 */
#include "filters/multi_graph_sinker.h"

namespace mavisto {

// Video sinker's input pin

CMultiGraphSinkerInputPin::CMultiGraphSinkerInputPin(CMultiGraphSinkerFilterDump* filter, CCritSec* lock,
                                                     HRESULT* hr)
    : CRenderedInputPin(u"", filter, lock, hr, u"Input"), sinker_(filter) {}

// Any media type is accepted.
HRESULT CMultiGraphSinkerInputPin::CheckMediaType(const CMediaType*) {
    return S_OK;
}

HRESULT CMultiGraphSinkerInputPin::EndOfStream() noexcept {
    // Takes the same lock as Receive, so end of stream passes on only after a sample in progress
    // has finished.
    CAutoLock lock(&receiveLock_);
    return CRenderedInputPin::EndOfStream();
}

// Segments are ignored; samples keep their own times.
HRESULT CMultiGraphSinkerInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) noexcept {
    return S_OK;
}

HRESULT CMultiGraphSinkerInputPin::Receive(IMediaSample* sample) noexcept {
    if (!sample)
        return E_POINTER;
    CAutoLock lock(&receiveLock_);
    return sinker_->DeliverSample(sample);
}

// S_FALSE tells the upstream filter that Receive does not block.
HRESULT CMultiGraphSinkerInputPin::ReceiveCanBlock() noexcept {
    return S_FALSE;
}

// Video sinker

CMultiGraphSinkerFilterDump::CMultiGraphSinkerFilterDump(HRESULT* hr)
    : CBaseFilter(u"", nullptr, &lock_, GUID_NULL, hr), pin_(this, &lock_, hr), sources_(&lock_) {}

CMultiGraphSinkerFilterDump::~CMultiGraphSinkerFilterDump() = default;

HRESULT CMultiGraphSinkerFilterDump::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IMultiGraphSinker)
        return GetInterface(static_cast<IMultiGraphSinker*>(this), object);
    if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
        CAutoLock lock(&lock_);
        // The pass-through is made once, on the first seeking query, and forwards seeking upstream
        // through pin_. If making it fails nothing is kept, and the next query tries again.
        if (!position_) {
            HRESULT hr = S_OK;
            auto made =
                std::unique_ptr<CPosPassThru>(new (std::nothrow) CPosPassThru(u"", GetOwner(), &hr, &pin_));
            if (!made)
                return E_OUTOFMEMORY;
            if (FAILED(hr))
                return hr;
            position_ = std::move(made);
        }
        return position_->NonDelegatingQueryInterface(iid, object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CMultiGraphSinkerFilterDump::GetPin(int index) {
    return index == 0 ? &pin_ : nullptr;
}

HRESULT CMultiGraphSinkerFilterDump::Attach(IMultiGraphSource* source) {
    return sources_.Attach(&pin_, source);
}

void CMultiGraphSinkerFilterDump::Detach(IMultiGraphSource* source) {
    sources_.Detach(source);
}

HRESULT CMultiGraphSinkerFilterDump::DeliverSample(IMediaSample* sample) {
    CAutoLock lock(&lock_);
    return sources_.Deliver(sample, SourceList::TimeNow(m_pClock, m_tStart));
}

// Audio sinker

CMultiGraphSinkerFilter::CMultiGraphSinkerFilter(HRESULT* hr)
    : CBaseRenderer(GUID_NULL, u"audio sinker", nullptr, hr) {}

HRESULT CMultiGraphSinkerFilter::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IMultiGraphSinker)
        return GetInterface(static_cast<IMultiGraphSinker*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMultiGraphSinkerFilter::CheckMediaType(const CMediaType*) {
    return S_OK;
}

HRESULT CMultiGraphSinkerFilter::DoRenderSample(IMediaSample* sample) {
    return sources_.Deliver(sample, SourceList::TimeNow(m_pClock, m_tStart));
}

HRESULT CMultiGraphSinkerFilter::Attach(IMultiGraphSource* source) {
    IPin* input = nullptr;
    {
        // The input pin is read under the interface lock, which is released before attaching, so
        // the attachment does not hold it.
        CAutoLock lock(&m_InterfaceLock);
        input = m_pInputPin.get();
    }
    return sources_.Attach(input, source);
}

void CMultiGraphSinkerFilter::Detach(IMultiGraphSource* source) {
    sources_.Detach(source);
}

} // namespace mavisto
