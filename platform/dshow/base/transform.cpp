/*
 * Connects the two pin classes to a CTransformFilter, which owns them and whose virtual hooks they
 * call before or after their base-class behaviour. Connection, media-type and flush calls on
 * either pin go to the filter with a PIN_DIRECTION, while samples, end of stream and segments
 * enter through the input pin under m_csReceive and leave through the output pin. The filter keeps
 * the streaming state in m_State, m_bEOSDelivered and m_bSampleSkipped, and builds each output
 * sample from the input sample's properties. CTransInPlaceFilter swaps in an output pin that can
 * reuse the upstream allocator, so a sample can pass downstream without a copy.
 */
#include "dshow/base/transform.h"

namespace zv::dshow {

// Input pin

CTransformInputPin::CTransformInputPin(const WCHAR* objectName, CTransformFilter* filter, HRESULT* hr,
                                       const WCHAR* name)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, hr, name), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
    // The filter's hook runs first; the base check is only reached when the filter accepts the
    // peer.
    if (const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin); FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
    // The filter is told before the base pin drops its connection, so the hook can still see the
    // old state; its result is ignored.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
    if (const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin); FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
    // Any result other than S_OK, including S_FALSE, rejects the type before the output is looked
    // at.
    if (const HRESULT hr = m_pTransformFilter->CheckInputType(type); hr != S_OK)
        return hr;
    // A reconnection must still suit the output already connected.
    if (m_pTransformFilter->m_pOutput && m_pTransformFilter->m_pOutput->IsConnected())
        return m_pTransformFilter->CheckTransform(type, &m_pTransformFilter->m_pOutput->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
    // The pin records the type first, so the filter's hook sees it as current on the input pin.
    if (const HRESULT hr = CBasePin::SetMediaType(type); FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample) noexcept {
    // m_csReceive is held for the whole sample, so Stop, which takes the same lock, cannot run
    // StopStreaming while a sample is inside the filter.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    // Any result other than S_OK from the base checks, S_FALSE included, stops the sample before
    // the filter's Receive sees it.
    if (const HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK)
        return hr;
    return m_pTransformFilter->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream() noexcept {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    // End of stream goes downstream only while the pin is streaming; otherwise the CheckStreaming
    // result is returned.
    if (const HRESULT hr = CheckStreaming(); hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() noexcept {
    // Flushing takes the filter lock, not m_csReceive, so it can proceed while a Receive is
    // blocked.
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The pin enters its flushing state before the flush goes downstream; EndFlush reverses the
    // order, downstream first and the pin last.
    if (const HRESULT hr = CBaseInputPin::BeginFlush(); FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() noexcept {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (const HRESULT hr = m_pTransformFilter->EndFlush(); FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) noexcept {
    // The base result is ignored; the segment is always passed to the filter.
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

// Output pin

CTransformOutputPin::CTransformOutputPin(const WCHAR* objectName, CTransformFilter* filter, HRESULT* hr,
                                         const WCHAR* name)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, hr, name), m_pTransformFilter(filter) {}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    // The output can connect only once the input is connected, because its types derive from the
    // input type.
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin); FAILED(hr))
        return hr;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
    if (const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin); FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_INVALIDARG;
    // A proposed output type is judged against the input's current type.
    return m_pTransformFilter->CheckTransform(&m_pTransformFilter->m_pInput->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
    if (const HRESULT hr = CBasePin::SetMediaType(type); FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    // Without an input type there is nothing to offer, so enumeration fails instead of ending.
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

// Filter

CTransformFilter::CTransformFilter(const WCHAR* name, IUnknown* outer, const CLSID& clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int index) {
    if (!m_pInput) {
        // Pins are made lazily with a null HRESULT; a derived GetPin that makes its own pins first
        // causes this branch to be skipped.
        m_pInput = std::make_unique<CTransformInputPin>(u"Transform input pin", this, nullptr, u"XForm In");
        m_pOutput =
            std::make_unique<CTransformOutputPin>(u"Transform output pin", this, nullptr, u"XForm Out");
    }
    // Index 0 is the input and 1 the output; any other index, negative ones included, gives
    // nullptr.
    return index == 0   ? static_cast<CBasePin*>(m_pInput.get())
           : index == 1 ? static_cast<CBasePin*>(m_pOutput.get())
                        : nullptr;
}

HRESULT CTransformFilter::Stop() noexcept {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // Makes sure both pins exist before they are dereferenced.
    GetPin(0);
    // With either side unconnected no streaming was started, so only the state changes and
    // StopStreaming is not called.
    if (!m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
        return S_OK;
    }
    // Decommit first: a Receive waiting for an output buffer returns and frees the receive lock.
    m_pInput->Inactive();
    m_pOutput->Inactive();
    CAutoLock receiveLock(&m_csReceive);
    // If StopStreaming fails, the filter stays in its previous state and the failure is returned,
    // even though both pins are already inactive.
    const HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
    }
    return hr;
}

HRESULT CTransformFilter::Pause() noexcept {
    CAutoLock lock(&m_csFilter);
    GetPin(0);
    HRESULT hr = S_OK;
    if (m_State == State_Paused)
        return S_OK;
    // Pausing with no input is checked before the already-paused test for output connection, and
    // it never starts streaming.
    if (!m_pInput->IsConnected()) {
        // Nothing will come: the output ends at once.
        if (m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = true;
        }
        m_State = State_Paused;
        return S_OK;
    }
    if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
        return S_OK;
    }
    // StartStreaming runs only when leaving Stopped, not when a running filter pauses.
    if (m_State == State_Stopped) {
        CAutoLock receiveLock(&m_csReceive);
        hr = StartStreaming();
    }
    if (SUCCEEDED(hr))
        hr = CBaseFilter::Pause();
    // Cleared even if Pause failed, so the first sample afterwards is not marked as following a
    // skip.
    m_bSampleSkipped = false;
    return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) {
    // A filter that does not override Transform makes every Receive fail with this code.
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) {
    return S_OK;
}
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) {
    return S_OK;
}
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) {
    return S_OK;
}
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) {
    return S_OK;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** out) {
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // A skip of the previous sample is reported to the downstream allocator as
    // AM_GBF_PREVFRAMESKIPPED.
    const DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    const bool timed = props->dwSampleFlags & AM_SAMPLE_TIMEVALID;
    REFERENCE_TIME start = props->tStart, stop = props->tStop;
    // Samples that are not splice points ask for a buffer with AM_GBF_NOTASYNCPOINT.
    const DWORD notSync = (props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT;
    // Times are handed to GetDeliveryBuffer only when the input has a valid start time.
    if (const HRESULT hr = m_pOutput->GetDeliveryBuffer(out, timed ? &start : nullptr,
                                                        timed ? &stop : nullptr, flags | notSync);
        FAILED(hr))
        return hr;
    IMediaSample* result = *out;
    if (timed)
        result->SetTime(&start, (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
    result->SetSyncPoint(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT ? TRUE : FALSE);
    // A skipped previous sample also makes this one a discontinuity, so downstream knows data is
    // missing.
    result->SetDiscontinuity(
        (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) || m_bSampleSkipped ? TRUE : FALSE);
    result->SetPreroll(props->dwSampleFlags & AM_SAMPLE_PREROLL ? TRUE : FALSE);
    LONGLONG mediaStart = 0, mediaEnd = 0;
    // Media times are copied only when the input answers S_OK.
    if (sample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        result->SetMediaTime(&mediaStart, &mediaEnd);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    // With no output connection the sample is dropped and S_OK keeps upstream running.
    if (!m_pOutput->IsConnected())
        return S_OK;
    ComPtr<IMediaSample> out;
    if (const HRESULT hr = InitializeOutputSample(sample, out.put()); FAILED(hr))
        return hr;
    const HRESULT hr = Transform(sample, out.get());
    // S_FALSE drops this output and records the skip, so the next delivered sample carries the
    // discontinuity and PREVFRAMESKIPPED marks.
    if (hr == S_FALSE) {
        m_bSampleSkipped = true;
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    m_bSampleSkipped = false;
    return m_pOutput->Deliver(out.get());
}

HRESULT CTransformFilter::EndOfStream() {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush() {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

// In-place transform

namespace {

// Same type as the input; passes the upstream allocator on when the downstream pin takes it.
class InPlaceOutputPin final : public CTransformOutputPin {
public:
    InPlaceOutputPin(CTransformFilter* filter, CTransformInputPin* input, bool modifiesData)
        : CTransformOutputPin(u"Transform in place output pin", filter, nullptr, u"Output"), input_(input),
          modifiesData_(modifiesData) {}

    // Offers exactly one type, the input's current one, since an in-place filter leaves the format
    // unchanged.
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (!input_->IsConnected())
            return E_UNEXPECTED;
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = input_->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override {
        // The upstream allocator is offered read-only when the filter does not modify data; if
        // downstream refuses it, or no upstream allocator exists, the base pin chooses its own.
        if (IMemAllocator* shared = input_->Allocator();
            shared && SUCCEEDED(pin->NotifyAllocator(shared, modifiesData_ ? FALSE : TRUE))) {
            // The caller receives its own reference to the shared allocator.
            shared->AddRef();
            *allocator = shared;
            return S_OK;
        }
        return CTransformOutputPin::DecideAllocator(pin, allocator);
    }
    // A shared allocator is committed and decommitted by the upstream pin.
    HRESULT Active() override { return sharing() ? S_OK : CTransformOutputPin::Active(); }
    HRESULT Inactive() override { return sharing() ? S_OK : CTransformOutputPin::Inactive(); }

private:
    // Sharing means the allocator negotiated for this pin is the very one the input pin uses.
    bool sharing() const { return m_pAllocator && m_pAllocator == input_->Allocator(); }
    CTransformInputPin* input_;
    bool modifiesData_;
};

} // namespace

CTransInPlaceFilter::CTransInPlaceFilter(const WCHAR* name, IUnknown* outer, const CLSID& clsid, HRESULT*,
                                         bool modifiesData)
    : CTransformFilter(name, outer, clsid), m_bModifiesData(modifiesData) {}

CBasePin* CTransInPlaceFilter::GetPin(int index) {
    if (!m_pInput) {
        m_pInput =
            std::make_unique<CTransformInputPin>(u"Transform in place input pin", this, nullptr, u"Input");
        // The in-place pins are made before CTransformFilter::GetPin, so its lazy creation is
        // skipped and these are the pins it returns.
        m_pOutput = std::make_unique<InPlaceOutputPin>(this, m_pInput.get(), m_bModifiesData);
    }
    return CTransformFilter::GetPin(index);
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Buffers like the upstream ones, for the copying path.
    ALLOCATOR_PROPERTIES upstream{};
    if (IMemAllocator* input = m_pInput->Allocator())
        input->GetProperties(&upstream);
    // Each field takes the largest of the request, the upstream allocator and a floor; for example
    // a request of 0 buffers of 0 bytes, upstream 4 buffers of 4096 bytes and a sample size of 0
    // give 4 buffers of 4096 bytes.
    request->cBuffers = std::max({request->cBuffers, upstream.cBuffers, LONG(1)});
    request->cbBuffer =
        std::max({request->cbBuffer, upstream.cbBuffer, LONG(m_pInput->CurrentMediaType().GetSampleSize())});
    ALLOCATOR_PROPERTIES actual{};
    if (const HRESULT hr = allocator->SetProperties(request, &actual); FAILED(hr))
        return hr;
    // An allocator that grants smaller buffers than asked for cannot hold a copied sample, so the
    // connection fails.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
    // With no output, or with the allocator shared, the upstream sample itself is transformed and
    // passed on.
    if (!m_pOutput->IsConnected() || m_pOutput->Allocator() == m_pInput->Allocator()) {
        const HRESULT hr = Transform(sample);
        // S_FALSE drops the sample, and upstream sees success.
        if (hr != S_OK)
            return hr == S_FALSE ? S_OK : hr;
        return m_pOutput->IsConnected() ? m_pOutput->Deliver(sample) : S_OK;
    }
    // Downstream has its own allocator: copy into one of its buffers.
    ComPtr<IMediaSample> out;
    if (const HRESULT hr = InitializeOutputSample(sample, out.put()); FAILED(hr))
        return hr;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    sample->GetPointer(&from);
    out->GetPointer(&to);
    const LONG length = sample->GetActualDataLength();
    // The whole input must fit into the output buffer; if it cannot, the sample is refused rather
    // than cut short.
    if (FAILED(out->SetActualDataLength(length)))
        return VFW_E_BUFFER_OVERFLOW;
    std::copy_n(from, length, to);
    // The copy, not the upstream sample, is transformed, so the upstream buffer keeps its data.
    const HRESULT hr = Transform(out.get());
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pOutput->Deliver(out.get());
}

} // namespace zv::dshow
