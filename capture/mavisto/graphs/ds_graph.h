// The common base of a device's four filter graphs: one filter graph with its capture graph
// builder, run state operations, and taking the graph apart downstream of a filter.
#pragma once

#include "dshow/atl.h"
#include "dshow/base/sync.h"
#include "dshow/interfaces.h"

namespace mavisto {

using namespace zv::dshow;

class CDSGraph {
public:
    CDSGraph();
    virtual ~CDSGraph();
    CDSGraph(const CDSGraph&) = delete;
    CDSGraph& operator=(const CDSGraph&) = delete;

    // 0 stopped, 1 paused, 2 running (what the query wrote, 0 preset, even when it fails); the
    // query's result.
    virtual HRESULT GetState(int* state);
    // Run state changes never fail: callers ask GetState.
    virtual HRESULT Stop();
    virtual HRESULT Run();
    virtual HRESULT Pause();
    virtual HRESULT BuildGraph() = 0;
    virtual HRESULT TeardownGraph() = 0;
    // Removes every filter downstream of the filter (the farthest first); the filter stays.
    virtual void RemoveDownstream(IBaseFilter* filter);

    bool IsStopped();
    // 0: no clock; 1: a new system clock; otherwise the graph's default clock.
    HRESULT SetClock(int mode);
    static HRESULT AddToRot(IUnknown* graph, DWORD* cookie);
    static void RemoveFromRot(DWORD cookie);

protected:
    CComPtr<ICaptureGraphBuilder2> m_builder;
    CComPtr<IGraphBuilder> m_graph;
    CComPtr<IMediaControl> m_control;
    CComPtr<IMediaEventEx> m_event;
    DWORD m_rotCookie = 0;
};

// The n-th pin (from 0) of the direction: S_OK with a reference, else S_FALSE.
HRESULT GetFilterPin(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin);

} // namespace mavisto
