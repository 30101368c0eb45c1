/*
 * Implements pin connection, the IMemInputPin receive side and the output side's allocator and
 * delivery, with derived pins hooking in through virtual methods. Connect runs through
 * AgreeMediaType and TryMediaTypes into AttemptConnection, which calls CheckConnect,
 * CheckMediaType and SetMediaType locally, then the other pin's ReceiveConnection, then
 * CompleteConnect. Every failure path calls BreakConnect so that derived classes can undo what
 * CheckConnect set up. Pins count references through their filter, and the connection state is
 * read and changed under the filter's lock that they share.
 */
#include "dshow/base/pins.h"

#include "com/task_memory.h"
#include "dshow/base/allocator.h"
#include "dshow/base/enumerators.h"

#include <algorithm>
#include <cstring>

namespace zv::dshow {

// A null name becomes an empty string. The lock belongs to the caller and is only borrowed.
CBasePin::CBasePin(const WCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                   const WCHAR* name, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr, hr), m_pName(name ? name : u""), m_dir(direction), m_pLock(lock),
      m_pFilter(filter) {}

CBasePin::~CBasePin() {
    if (m_Connected)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The pin has no count of its own: AddRef and Release go to the filter and return its count, so
// holding a pin keeps the whole filter alive.
ULONG CBasePin::NonDelegatingAddRef() noexcept {
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease() noexcept {
    return m_pFilter->Release();
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) noexcept {
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // With no type, a default CMediaType is passed, which AgreeMediaType treats as partial unless
    // all three GUIDs are set.
    const CMediaType wanted = type ? CMediaType(*type) : CMediaType();
    return AgreeMediaType(receivePin, &wanted);
}

// Only a type with major type, subtype and format type all set is tried directly. Otherwise this
// pin's types are tried first, then the receiver's. A failure other than "no acceptable types" is
// kept, and the receiver's replaces one from this pin: E_OUTOFMEMORY here and nothing usable there
// returns E_OUTOFMEMORY.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
    const bool complete =
        type->majortype != GUID_NULL && type->subtype != GUID_NULL && type->formattype != GUID_NULL;
    if (complete)
        return AttemptConnection(receivePin, type);
    // Our own types first, then the receiver's.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (IPin* source : {static_cast<IPin*>(this), receivePin}) {
        ComPtr<IEnumMediaTypes> types;
        // A source whose enumeration fails or yields no enumerator is skipped.
        if (SUCCEEDED(source->EnumMediaTypes(types.put())) && types) {
            const HRESULT hr = TryMediaTypes(receivePin, type, types.get());
            if (SUCCEEDED(hr))
                return hr;
            if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
                last = hr;
        }
    }
    return last;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    // Each candidate is copied and freed before it is tried, so skipped candidates do not leak.
    while (types->Next(1, &candidate, &fetched) == S_OK) {
        const CMediaType type(*candidate);
        DeleteMediaType(candidate);
        if (!type.MatchesPartial(partial))
            continue;
        const HRESULT hr = AttemptConnection(receivePin, &type);
        if (SUCCEEDED(hr))
            return hr;
        // A refused type leaves "no acceptable types"; any other failure is worth reporting.
        if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL)
            last = hr;
    }
    return last;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    if (const HRESULT hr = CheckConnect(receivePin); FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // Any CheckMediaType result other than S_OK, S_FALSE included, is turned into
    // VFW_E_TYPE_NOT_ACCEPTED, which TryMediaTypes does not record as a failure.
    if (!hasValidFormat(*type) || CheckMediaType(type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (const HRESULT hr = SetMediaType(type); FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // The pin holds the receiver as connected while the receiver's ReceiveConnection and this
    // pin's CompleteConnect run.
    m_Connected = receivePin;
    m_Connected->AddRef();
    HRESULT hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr))
            return S_OK;
        // The receiver already accepted the connection, so it is disconnected too, leaving neither
        // side connected.
        receivePin->Disconnect();
    }
    BreakConnect();
    ClearConnection();
    return hr;
}

// Nulling the member before Release keeps it from pointing at a pin that may already be gone.
// Resetting m_mt makes a failed connection leave no type behind.
void CBasePin::ClearConnection() {
    if (m_Connected)
        std::exchange(m_Connected, nullptr)->Release();
    m_mt.InitMediaType();
}

// The receiving side runs the same checks as AttemptConnection but never calls back into the
// connector.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) noexcept {
    if (!connector || !type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (const HRESULT hr = CheckConnect(connector); FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType offered(*type);
    if (!hasValidFormat(offered) || CheckMediaType(&offered) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (const HRESULT hr = SetMediaType(&offered); FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    if (const HRESULT hr = CompleteConnect(connector); FAILED(hr)) {
        BreakConnect();
        ClearConnection();
        return hr;
    }
    return S_OK;
}

HRESULT CBasePin::Disconnect() noexcept {
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // Disconnecting an unconnected pin is not an error. If BreakConnect fails, the connection
    // stays in place.
    if (!m_Connected)
        return S_FALSE;
    if (const HRESULT hr = BreakConnect(); FAILED(hr))
        return hr;
    ClearConnection();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) noexcept {
    if (!pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) noexcept {
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    // The caller gets a deep copy of the connection type and must free it.
    return CopyMediaType(type, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) noexcept {
    if (!info)
        return E_POINTER;
    *info = {};
    // The caller receives a reference on the filter and must release it.
    info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    info->dir = m_dir;
    // The name is cut to MAX_PIN_NAME - 1 characters, and the zeroing above leaves it terminated.
    std::copy_n(m_pName.begin(), std::min(m_pName.size(), MAX_PIN_NAME - 1), info->achName);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) noexcept {
    if (!direction)
        return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(WCHAR** id) noexcept {
    if (!id)
        return E_POINTER;
    // The terminator is included, so the name "In" takes 3 WCHARs. The caller frees the block with
    // CoTaskMemFree.
    const std::size_t bytes = (m_pName.size() + 1) * sizeof(WCHAR);
    *id = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, m_pName.c_str(), bytes);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) noexcept {
    if (!type)
        return E_POINTER;
    const CMediaType offered(*type);
    // No lock is taken and no connection is required, so this only asks whether the pin would
    // accept the type now.
    return hasValidFormat(offered) && CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) noexcept {
    if (!types)
        return E_POINTER;
    std::vector<CMediaType> list;
    {
        CAutoLock lock(m_pLock);
        // Positions are asked from 0 until GetMediaType returns anything other than S_OK. The base
        // GetMediaType gives E_UNEXPECTED, which yields an empty list.
        for (int position = 0;; ++position) {
            CMediaType type;
            if (GetMediaType(position, &type) != S_OK)
                break;
            list.push_back(type);
        }
    }
    *types = Snapshot<IEnumMediaTypes, CMediaType>::make(std::move(list), IID_IEnumMediaTypes).release();
    return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) noexcept {
    return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream() noexcept {
    return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) noexcept {
    // The segment is only recorded; nothing is passed on.
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) {
    return E_UNEXPECTED;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    m_mt = *type;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other;
    if (const HRESULT hr = pin->QueryDirection(&other); FAILED(hr))
        return hr;
    // An output pin cannot connect to another output pin, and an input pin cannot connect to
    // another input pin.
    return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) {
    return S_OK;
}

HRESULT CBasePin::Active() {
    return S_OK;
}

HRESULT CBasePin::Inactive() {
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) {
    return S_OK;
}

// Input pins

CBaseInputPin::CBaseInputPin(const WCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                             const WCHAR* name)
    : CBasePin(objectName, filter, lock, hr, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator)
        m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) noexcept {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The allocator is created on first request and kept. NonDelegatingAddRef gives the member its
    // first reference, and the caller gets a second one.
    if (!m_pAllocator) {
        auto* made = new (std::nothrow) CMemAllocator(u"input allocator", nullptr, nullptr);
        if (!made)
            return E_OUTOFMEMORY;
        made->NonDelegatingAddRef();
        m_pAllocator = made;
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) noexcept {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The new allocator is referenced before the old one is released, so passing the current
    // allocator again cannot drop it to zero.
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly != FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) noexcept {
    return E_NOTIMPL;
}

// The order decides the result when several states hold at once: a stopped pin that is also
// flushing gets VFW_E_WRONG_STATE, not S_FALSE.
HRESULT CBaseInputPin::CheckStreaming() {
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_SAMPLE_REJECTED_EOS;
    return S_OK;
}

// Only checks the state and records the sample's properties in m_SampleProps. Derived pins do the
// real work once this returns S_OK.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) noexcept {
    if (!sample)
        return E_POINTER;
    if (const HRESULT hr = CheckStreaming(); hr != S_OK)
        return hr;
    ComPtr<IMediaSample2> sample2;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.out()))) {
        if (const HRESULT hr =
                sample2->GetProperties(sizeof m_SampleProps, reinterpret_cast<BYTE*>(&m_SampleProps));
            FAILED(hr))
            return hr;
    } else {
        m_SampleProps = {};
        m_SampleProps.cbData = sizeof m_SampleProps;
        // Any non-negative result from GetTime marks both the start and the stop time as valid.
        if (sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop) >= 0)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        if (sample->IsSyncPoint() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        m_SampleProps.lActual = sample->GetActualDataLength();
        m_SampleProps.cbBuffer = sample->GetSize();
        sample->GetPointer(&m_SampleProps.pbBuffer);
    }
    // A type change must be one the pin accepts.
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType) {
        const CMediaType changed(*m_SampleProps.pMediaType);
        if (CheckMediaType(&changed) != S_OK) {
            // The error flag makes later Receive and EndOfStream calls fail until EndFlush or
            // Inactive clears it, and the graph gets an abort event.
            m_bRunTimeError = true;
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) noexcept {
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    // The loop stops at the first result other than S_OK, and unlike COutputQueue it releases no
    // samples.
    for (; *processed < count; ++*processed)
        if ((hr = Receive(samples[*processed])) != S_OK)
            break;
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() noexcept {
    // S_OK makes a COutputQueue built with autoThread deliver to this pin on a worker thread.
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() noexcept {
    CAutoLock lock(m_pLock);
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() noexcept {
    CAutoLock lock(m_pLock);
    m_bFlushing = false;
    // Ending a flush also clears a runtime error from a rejected type change.
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::EndOfStream() noexcept {
    return CheckStreaming();
}

HRESULT CBaseInputPin::BreakConnect() {
    // The allocator is decommitted and dropped, so the next connection negotiates a new one.
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        std::exchange(m_pAllocator, nullptr)->Release();
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Unlike BreakConnect, this keeps the allocator for the next run and only decommits it.
    m_bRunTimeError = false;
    m_bFlushing = false;
    return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

// Rendered input pins

HRESULT CRenderedInputPin::EndOfStream() noexcept {
    CAutoLock lock(m_pLock);
    if (const HRESULT hr = CheckStreaming(); hr != S_OK)
        return hr;
    m_bAtEndOfStream = true;
    // If the filter is not active yet, m_bAtEndOfStream stays set and Run sends the completion
    // event later.
    if (!IsStopped() && m_pFilter->IsActive())
        DoCompleteHandling();
    return S_OK;
}

HRESULT CRenderedInputPin::EndFlush() noexcept {
    CAutoLock lock(m_pLock);
    // Both flags are cleared, so an end of stream after the flush notifies the graph again.
    m_bAtEndOfStream = false;
    m_bCompleteNotified = false;
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
    m_bAtEndOfStream = false;
    m_bCompleteNotified = false;
    return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME start) {
    // An end of stream that arrived while paused is reported when the filter starts running.
    if (m_bAtEndOfStream)
        DoCompleteHandling();
    return CBaseInputPin::Run(start);
}

void CRenderedInputPin::DoCompleteHandling() {
    // EC_COMPLETE goes out at most once until EndFlush or Active clears the flag.
    if (!m_bCompleteNotified) {
        m_bCompleteNotified = true;
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
}

// Output pins

HRESULT RequestBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG buffers, LONG bytes) {
    // The caller's request is raised in place to at least the given counts. Asking for 4 buffers
    // of 4096 bytes against a request of 1 and 0 sends 4 and 4096; if the allocator grants only
    // 2048 bytes, the result is E_FAIL. The granted buffer count is not checked.
    if (!allocator || !request)
        return E_POINTER;
    request->cBuffers = std::max(request->cBuffers, buffers);
    request->cbBuffer = std::max(request->cbBuffer, bytes);
    ALLOCATOR_PROPERTIES actual{};
    if (const HRESULT hr = allocator->SetProperties(request, &actual); FAILED(hr))
        return hr;
    return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

CBaseOutputPin::CBaseOutputPin(const WCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                               const WCHAR* name)
    : CBasePin(objectName, filter, lock, hr, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (m_pAllocator)
        m_pAllocator->Release();
    if (m_pInputPin)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    if (const HRESULT hr = CBasePin::CheckConnect(pin); FAILED(hr))
        return hr;
    // The downstream IMemInputPin is required and kept, replacing any earlier one. If a later step
    // fails, BreakConnect releases it.
    IMemInputPin* input = nullptr;
    if (const HRESULT hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
        FAILED(hr))
        return hr;
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    // This runs after the receiver has accepted, so a failure here makes AttemptConnection
    // disconnect the receiver.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        std::exchange(m_pAllocator, nullptr)->Release();
    }
    if (m_pInputPin)
        std::exchange(m_pInputPin, nullptr)->Release();
    return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES request{};
    // The result is ignored: a pin without requirements, such as the base input pin with
    // E_NOTIMPL, leaves the request zeroed.
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;
    // The input pin's allocator is tried first and this pin's own second. Each is sized by
    // DecideBufferSize and offered as writable. On total failure *allocator is left null.
    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr) && SUCCEEDED(hr = pin->NotifyAllocator(*allocator, FALSE)))
            return S_OK;
    }
    // The input's allocator is released before this pin's own is created, so only one is held at a
    // time.
    if (*allocator)
        std::exchange(*allocator, nullptr)->Release();
    // The input has none or refuses it: offer one of ours.
    if (FAILED(hr = InitAllocator(allocator)))
        return hr;
    hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = pin->NotifyAllocator(*allocator, FALSE)))
        return S_OK;
    std::exchange(*allocator, nullptr)->Release();
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
    auto* made = new (std::nothrow) CMemAllocator(u"output allocator", nullptr, nullptr);
    if (!made)
        return E_OUTOFMEMORY;
    // The caller takes over the first reference.
    made->NonDelegatingAddRef();
    *allocator = made;
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
    // Buffers exist only after a connection has set m_pAllocator, and only once Active has
    // committed it.
    return m_pAllocator ? m_pAllocator->GetBuffer(sample, start, end, flags) : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    return m_pInputPin ? m_pInputPin->Receive(sample) : VFW_E_NOT_CONNECTED;
}

// Committing on activation makes GetDeliveryBuffer usable while streaming; Inactive decommits
// again.
HRESULT CBaseOutputPin::Active() {
    return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive() {
    return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

// These calls arrive from upstream, and an output pin has no upstream, so it refuses them.
HRESULT CBaseOutputPin::EndOfStream() noexcept {
    return E_UNEXPECTED;
}
HRESULT CBaseOutputPin::BeginFlush() noexcept {
    return E_UNEXPECTED;
}
HRESULT CBaseOutputPin::EndFlush() noexcept {
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    // Each Deliver method forwards to the connected pin through IPin and returns its result
    // unchanged.
    return m_Connected ? m_Connected->EndOfStream() : VFW_E_NOT_CONNECTED;
}
HRESULT CBaseOutputPin::DeliverBeginFlush() {
    return m_Connected ? m_Connected->BeginFlush() : VFW_E_NOT_CONNECTED;
}
HRESULT CBaseOutputPin::DeliverEndFlush() {
    return m_Connected ? m_Connected->EndFlush() : VFW_E_NOT_CONNECTED;
}
HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_Connected ? m_Connected->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

} // namespace zv::dshow
