/*
 * Wraps one DirectShow filter graph for the derived graphs. The constructor creates the graph and
 * a capture graph builder, attaches the builder to the graph and takes the control and event
 * interfaces. Creation failures leave those pointers null, and the run state calls check the
 * control pointer first. Derived graphs build their chains through m_builder and take them apart
 * with RemoveDownstream, which follows output connections recursively. Running object table
 * registration is static, and the destructor revokes m_rotCookie only when it is nonzero.
 */
#include "graphs/ds_graph.h"

#include "com/creation.h"

#include <cstdio>
#include <unistd.h>

namespace mavisto {

CDSGraph::CDSGraph() {
    m_graph.CoCreateInstance(CLSID_FilterGraph, IID_IGraphBuilder);
    m_builder.CoCreateInstance(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    // The builder then adds the filters it inserts to this graph rather than to one it creates for
    // itself.
    if (m_builder)
        m_builder->SetFiltergraph(m_graph);
    m_graph.QueryInterface(IID_IMediaControl, &m_control.p);
    m_graph.QueryInterface(IID_IMediaEventEx, &m_event.p);
}

CDSGraph::~CDSGraph() {
    if (m_rotCookie != 0)
        RemoveFromRot(m_rotCookie);
}

HRESULT CDSGraph::GetState(int* state) {
    OAFilterState current = State_Stopped;
    // A timeout of 0 returns without waiting for a pending state change.
    const HRESULT hr = m_control ? m_control->GetState(0, &current) : E_POINTER;
    *state = current;
    return hr;
}

bool CDSGraph::IsStopped() {
    int state = 0;
    GetState(&state);
    // A failed query reads as stopped, because the state stays 0.
    return state == State_Stopped;
}

HRESULT CDSGraph::Stop() {
    if (m_control)
        m_control->Stop();
    return S_OK;
}

HRESULT CDSGraph::Run() {
    if (m_control)
        m_control->Run();
    return S_OK;
}

HRESULT CDSGraph::Pause() {
    if (m_control)
        m_control->Pause();
    return S_OK;
}

HRESULT CDSGraph::SetClock(int mode) {
    CComPtr<IMediaFilter> filter;
    HRESULT hr = m_graph.QueryInterface(IID_IMediaFilter, &filter.p);
    if (FAILED(hr))
        return hr;
    if (mode == 0)
        return filter->SetSyncSource(nullptr);
    if (mode == 1) {
        CComPtr<IReferenceClock> clock;
        // If the clock cannot be created it stays null, and the graph runs without a clock as in
        // mode 0.
        clock.CoCreateInstance(CLSID_SystemClock, IID_IReferenceClock);
        return filter->SetSyncSource(clock);
    }
    // Any other mode, such as 2 or -1, reaches this line.
    return m_graph->SetDefaultSyncSource();
}

HRESULT CDSGraph::AddToRot(IUnknown* graph, DWORD* cookie) {
    CComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, &table)))
        return E_FAIL;
    char name[64];
    // The graph's address, cut to 32 bits, and the process id, both in hex, for example
    // "FilterGraph 0a1b2c3d pid 00001f40".
    std::snprintf(name, sizeof name, "FilterGraph %08x pid %08x",
                  static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(graph)),
                  static_cast<unsigned>(getpid()));
    // The ASCII name widens character by character into UTF-16.
    const std::u16string item(name, name + std::char_traits<char>::length(name));
    CComPtr<IMoniker> moniker;
    HRESULT hr = CreateItemMoniker(u"!", item.c_str(), &moniker);
    if (FAILED(hr))
        return hr;
    // With keep-alive the table holds a reference to the graph until Revoke is called with the
    // cookie.
    return table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, graph, moniker, cookie);
}

void CDSGraph::RemoveFromRot(DWORD cookie) {
    CComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, &table)))
        table->Revoke(cookie);
}

void CDSGraph::RemoveDownstream(IBaseFilter* filter) {
    if (!filter)
        return;
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return;
    for (;;) {
        CComPtr<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK)
            break;
        CComPtr<IPin> peer;
        if (pin->ConnectedTo(&peer) != S_OK || !peer)
            continue;
        PIN_INFO info{};
        if (SUCCEEDED(peer->QueryPinInfo(&info))) {
            CComPtr<IBaseFilter> downstream;
            // QueryPinInfo returns the filter with a reference; Attach takes it so it is released
            // at the end of the step.
            downstream.Attach(info.pFilter);
            // Only connections leaving this filter are followed; a peer output pin belongs to an
            // upstream filter, which stays.
            if (info.dir == PINDIR_INPUT) {
                // Recursing before disconnecting clears the downstream filter's own outputs first,
                // which is what removes the farthest filters first.
                RemoveDownstream(downstream);
                m_graph->Disconnect(peer);
                m_graph->Disconnect(pin);
                m_graph->RemoveFilter(downstream);
            }
        }
    }
}

HRESULT GetFilterPin(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin) {
    CComPtr<IEnumPins> pins;
    HRESULT hr = filter ? filter->EnumPins(&pins) : E_POINTER;
    if (FAILED(hr) || !pins)
        return FAILED(hr) ? hr : S_FALSE;
    for (;;) {
        CComPtr<IPin> candidate;
        hr = pins->Next(1, &candidate, nullptr);
        // The end of the pins gives S_FALSE from Next, returned as not found.
        if (hr != S_OK)
            return hr;
        PIN_DIRECTION found;
        // n counts down only on pins of the wanted direction: for pins out, in, in, n 1 with
        // PINDIR_INPUT yields the third pin.
        if (SUCCEEDED(candidate->QueryDirection(&found)) && found == direction && n-- == 0) {
            *pin = candidate.Detach();
            return S_OK;
        }
    }
}

} // namespace mavisto
