/*
 * The state machine and IBaseFilter bookkeeping shared by filters. Pins come from the subclass's
 * GetPinCount and GetPin, and each state change walks the connected pins, calling Active, Inactive
 * or Run under the lock the subclass passes in. Run from stopped goes through Pause first, so pins
 * are active before they run. The filter also keeps the reference clock with a counted reference,
 * and the graph and its event sink without one.
 */
#include "dshow/base/filter.h"

#include "com/task_memory.h"
#include "dshow/base/enumerators.h"
#include "dshow/base/pins.h"

#include <algorithm>

namespace zv::dshow {

CBaseFilter::CBaseFilter(const WCHAR* name, IUnknown* outer, CCritSec* lock, const CLSID& clsid, HRESULT* hr)
    : CUnknown(name, outer, hr), m_clsid(clsid), m_pLock(lock) {}

CBaseFilter::~CBaseFilter() {
    if (m_pClock)
        m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) noexcept {
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop() noexcept {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    // Every connected pin is made inactive even after one fails; the first failure is returned and
    // the state becomes stopped regardless.
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected())
                if (const HRESULT hr = pin->Inactive(); FAILED(hr) && SUCCEEDED(result))
                    result = hr;
        }
    }
    m_State = State_Stopped;
    return result;
}

HRESULT CBaseFilter::Pause() noexcept {
    CAutoLock lock(m_pLock);
    // Pins are activated only on the step from stopped; a failure returns at once and m_State
    // stays as it was.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected())
                if (const HRESULT hr = pin->Active(); FAILED(hr))
                    return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) noexcept {
    CAutoLock lock(m_pLock);
    // The start is stored first so StreamTime measures from it once running.
    m_tStart = start;
    if (m_State == State_Stopped)
        if (const HRESULT hr = Pause(); FAILED(hr))
            return hr;
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected())
                if (const HRESULT hr = pin->Run(start); FAILED(hr))
                    return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) noexcept {
    if (!state)
        return E_POINTER;
    *state = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) noexcept {
    CAutoLock lock(m_pLock);
    // The new clock is counted before the old one is released, so passing the current clock again
    // never drops it to zero.
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) noexcept {
    if (!clock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) noexcept {
    if (!pins)
        return E_POINTER;
    // Pins are counted into a snapshot under the lock; the enumerator is built after it, so pins
    // added later are not listed.
    std::vector<ComPtr<IPin>> list;
    {
        CAutoLock lock(m_pLock);
        for (int i = 0; i < GetPinCount(); ++i)
            if (CBasePin* pin = GetPin(i)) {
                pin->AddRef();
                list.push_back(ComPtr<IPin>::attach(pin));
            }
    }
    *pins = Snapshot<IEnumPins, ComPtr<IPin>>::make(std::move(list), IID_IEnumPins).release();
    return S_OK;
}

HRESULT CBaseFilter::FindPin(const WCHAR* id, IPin** pin) noexcept {
    if (!id || !pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Pins are matched by name; the first match is returned with a reference.
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* candidate = GetPin(i); candidate && candidate->Name() == id) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) noexcept {
    if (!info)
        return E_POINTER;
    *info = {};
    // The name is cut to leave room for the terminator the zeroed struct supplies; the graph is
    // returned with a reference for the caller.
    const std::size_t length = std::min(m_pName.size(), MAX_FILTER_NAME - 1);
    std::copy_n(m_pName.begin(), length, info->achName);
    info->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const WCHAR* name) noexcept {
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // The graph holds the filter: keep no reference back to it.
        ComPtr<IMediaEventSink> sink;
        // The sink's reference ends with this scope, so m_pSink is borrowed and valid only while
        // the graph is joined.
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.out())))
            m_pSink = sink.get();
    }
    m_pName = name ? name : u"";
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(WCHAR**) noexcept {
    return E_NOTIMPL;
}

// Stream time is clock time minus the start given to Run: a clock at 5 000 000 and a start of 2
// 000 000 give 3 000 000.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    if (const HRESULT hr = m_pClock->GetTime(&time); FAILED(hr))
        return hr;
    time -= m_tStart;
    return S_OK;
}

// Without an event sink from a joined graph, events are not sent and E_NOTIMPL comes back.
HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    return m_pSink ? m_pSink->Notify(code, param1, param2) : E_NOTIMPL;
}

bool CBaseFilter::IsActive() {
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

// Reads m_State without taking the lock, so callers that need a stable answer hold it, as
// FileWriter does with the lock it passed in.
bool CBaseFilter::IsStopped() {
    return m_State == State_Stopped;
}

} // namespace zv::dshow
