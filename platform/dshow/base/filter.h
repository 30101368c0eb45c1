// The base of filters: state, clock, start time, pins, graph membership and events.
#pragma once

#include "dshow/base/sync.h"
#include "dshow/base/unknown.h"
#include "dshow/interfaces.h"

#include <string>

namespace zv::dshow {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    CBaseFilter(const WCHAR* name, IUnknown* outer, CCritSec* lock, const CLSID& clsid,
                HRESULT* hr = nullptr);
    ~CBaseFilter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT GetClassID(CLSID* clsid) noexcept override;
    // Stop makes every connected pin inactive (decommitting allocators) before the state changes.
    HRESULT Stop() noexcept override;
    HRESULT Pause() noexcept override;
    HRESULT Run(REFERENCE_TIME start) noexcept override;
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept override;
    HRESULT SetSyncSource(IReferenceClock* clock) noexcept override;
    HRESULT GetSyncSource(IReferenceClock** clock) noexcept override;
    HRESULT EnumPins(IEnumPins** pins) noexcept override;
    HRESULT FindPin(const WCHAR* id, IPin** pin) noexcept override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) noexcept override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const WCHAR* name) noexcept override;
    HRESULT QueryVendorInfo(WCHAR** info) noexcept override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    // Clock time less the start time; VFW_E_NO_CLOCK without a clock.
    virtual HRESULT StreamTime(REFERENCE_TIME& time);
    // Sends an event to the graph (nothing outside a graph).
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    bool IsActive();
    bool IsStopped();
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock* m_pClock = nullptr; // holds a reference
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec* m_pLock;
    std::u16string m_pName;
    IFilterGraph* m_pGraph = nullptr; // the graph holds the filter, not the other way round
    IMediaEventSink* m_pSink = nullptr;
};

} // namespace zv::dshow
