/*
 * Builds capture graphs inside a graph the caller supplies. It finds pins by direction, pin
 * category, major type and connection state, and searches a filter and its connected neighbours
 * for an interface. It also wires a source through an optional intermediate filter to a given sink
 * or to a newly added default renderer. SetFiltergraph must come first and only once; RenderStream
 * and SetOutputFileName fail with E_UNEXPECTED before it. Filters the builder adds itself are
 * removed again when a later step fails, so a failed call leaves none of them behind.
 */
#include "dshow/graph/capture_graph_builder.h"

#include "com/creation.h"
#include "dshow/media_type.h"

#include <deque>
#include <set>
#include <vector>

namespace zv::dshow {
namespace {

// An enumeration failure yields an empty list rather than an error.
std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> list;
    if (FAILED(filter->EnumPins(list.put())) || !list)
        return pins;
    ComPtr<IPin> pin;
    while (list->Next(1, pin.put(), nullptr) == S_OK)
        pins.push_back(pin);
    return pins;
}

bool hasDirection(IPin* pin, PIN_DIRECTION wanted) {
    PIN_DIRECTION direction;
    return SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted;
}

bool isConnected(IPin* pin) {
    ComPtr<IPin> peer;
    // Only S_OK counts as connected.
    return pin->ConnectedTo(peer.put()) == S_OK;
}

ComPtr<IBaseFilter> filterOf(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    // QueryPinInfo's pFilter carries a reference, which attach takes over instead of adding
    // another.
    return ComPtr<IBaseFilter>::attach(info.pFilter);
}

// Pins without IKsPropertySet never match, and the returned size must be exactly one GUID.
bool hasCategory(IPin* pin, const GUID& category) {
    ComPtr<IKsPropertySet> properties;
    if (FAILED(ComPtr<IPin>::share(pin).query(IID_IKsPropertySet, properties)))
        return false;
    GUID found{};
    DWORD returned = 0;
    return SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &found,
                                     sizeof found, &returned)) &&
           returned == sizeof found && found == category;
}

// The pin's connection type, else the types it offers; a pin that offers none may carry any.
bool carriesMajorType(IPin* pin, const GUID& major) {
    AM_MEDIA_TYPE connection{};
    if (pin->ConnectionMediaType(&connection) == S_OK) {
        const bool same = connection.majortype == major;
        FreeMediaType(connection);
        return same;
    }
    ComPtr<IEnumMediaTypes> types;
    // A pin that cannot enumerate types is treated as able to carry any.
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return true;
    bool offersAny = false;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        offersAny = true;
        const bool same = type->majortype == major;
        DeleteMediaType(type);
        if (same)
            return true;
    }
    // True only when nothing was offered; offering types of which none match gives false.
    return !offersAny;
}

// GUID_NULL when the pin is unconnected and offers nothing, which renderToDefault then refuses.
GUID firstMajorType(IPin* pin) {
    AM_MEDIA_TYPE connection{};
    if (pin->ConnectionMediaType(&connection) == S_OK) {
        const GUID major = connection.majortype;
        FreeMediaType(connection);
        return major;
    }
    GUID major = GUID_NULL;
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    if (SUCCEEDED(pin->EnumMediaTypes(types.put())) && types && types->Next(1, &type, nullptr) == S_OK) {
        major = type->majortype;
        DeleteMediaType(type);
    }
    return major;
}

// A null pointer and GUID_NULL both mean the criterion is not applied.
bool given(const GUID* guid) {
    return guid && *guid != GUID_NULL;
}

// All criteria must hold, direction first and the connection test last, and the last only when
// unconnected is asked for.
bool matches(IPin* pin, PIN_DIRECTION direction, const GUID* category, const GUID* type, bool unconnected) {
    return hasDirection(pin, direction) && (!given(category) || hasCategory(pin, *category)) &&
           (!given(type) || carriesMajorType(pin, *type)) && (!unconnected || !isConnected(pin));
}

// The filter itself, then each pin in enumeration order; the first success wins.
HRESULT queryFilterAndPins(IBaseFilter* filter, const IID& iid, void** object) {
    if (SUCCEEDED(filter->QueryInterface(iid, object)))
        return S_OK;
    for (const auto& pin : pinsOf(filter))
        if (SUCCEEDED(pin->QueryInterface(iid, object)))
            return S_OK;
    return E_NOINTERFACE;
}

// Breadth first through the filters connected on the given side of start, start excluded.
HRESULT searchNeighbours(IBaseFilter* start, PIN_DIRECTION side, const IID& iid, void** object) {
    // seen starts with start so a path looping back to it is not searched again. Each neighbour is
    // queried when first reached, before its own neighbours are expanded.
    std::set<IBaseFilter*> seen{start};
    std::deque<ComPtr<IBaseFilter>> next{ComPtr<IBaseFilter>::share(start)};
    while (!next.empty()) {
        const ComPtr<IBaseFilter> filter = next.front();
        next.pop_front();
        for (const auto& pin : pinsOf(filter.get())) {
            ComPtr<IPin> peer;
            if (!hasDirection(pin.get(), side) || pin->ConnectedTo(peer.put()) != S_OK)
                continue;
            ComPtr<IBaseFilter> neighbour = filterOf(peer.get());
            // A filter reached twice, for example through two pins, is queried only once.
            if (!neighbour || !seen.insert(neighbour.get()).second)
                continue;
            if (queryFilterAndPins(neighbour.get(), iid, object) == S_OK)
                return S_OK;
            next.push_back(neighbour);
        }
    }
    return E_NOINTERFACE;
}

} // namespace

ComPtr<ICaptureGraphBuilder2> CaptureGraphBuilder::create() {
    return adopt<ICaptureGraphBuilder2>(new CaptureGraphBuilder);
}

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) noexcept {
    if (!graph)
        return E_POINTER;
    // A second call fails, even with the same graph.
    if (graph_)
        return E_UNEXPECTED;
    graph_ = ComPtr<IGraphBuilder>::share(graph);
    return S_OK;
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) noexcept {
    if (!graph)
        return E_POINTER;
    *graph = ComPtr<IGraphBuilder>(graph_).release();
    // Null with E_UNEXPECTED before SetFiltergraph; otherwise the caller gets its own reference.
    return *graph ? S_OK : E_UNEXPECTED;
}

HRESULT CaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                                     const GUID* type, BOOL unconnected, int index, IPin** pin) noexcept {
    if (!source || !pin)
        return E_POINTER;
    *pin = nullptr;
    ComPtr<IPin> asPin;
    // A pin given as source is checked against the criteria itself, and only index 0 can match it.
    if (SUCCEEDED(source->QueryInterface(IID_IPin, asPin.out()))) {
        if (index != 0 || !matches(asPin.get(), direction, category, type, unconnected))
            return E_FAIL;
        *pin = asPin.release();
        return S_OK;
    }
    ComPtr<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.out())))
        return E_NOINTERFACE;
    // index counts down over matching pins only, so index 1 returns the second match in
    // enumeration order.
    for (const auto& candidate : pinsOf(filter.get()))
        if (matches(candidate.get(), direction, category, type, unconnected) && index-- == 0) {
            *pin = ComPtr<IPin>(candidate).release();
            return S_OK;
        }
    return E_FAIL;
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID*, IBaseFilter* filter,
                                           const IID& iid, void** object) noexcept {
    if (!object || !filter)
        return E_POINTER;
    *object = nullptr;
    // The type argument is ignored. Any category other than the two look-only values, including
    // null, searches the filter itself, then upstream, then downstream.
    const bool upstreamOnly = category && *category == LOOK_UPSTREAM_ONLY;
    const bool downstreamOnly = category && *category == LOOK_DOWNSTREAM_ONLY;
    if (!upstreamOnly && !downstreamOnly && queryFilterAndPins(filter, iid, object) == S_OK)
        return S_OK;
    if (!downstreamOnly && searchNeighbours(filter, PINDIR_INPUT, iid, object) == S_OK)
        return S_OK;
    if (!upstreamOnly && searchNeighbours(filter, PINDIR_OUTPUT, iid, object) == S_OK)
        return S_OK;
    return E_NOINTERFACE;
}

HRESULT CaptureGraphBuilder::connectToFilter(IPin* out, IBaseFilter* filter) {
    // VFW_E_CANNOT_CONNECT when no free input pin exists; otherwise the last Connect failure.
    HRESULT last = VFW_E_CANNOT_CONNECT;
    for (const auto& in : pinsOf(filter)) {
        if (!hasDirection(in.get(), PINDIR_INPUT) || isConnected(in.get()))
            continue;
        last = graph_->Connect(out, in.get());
        if (SUCCEEDED(last))
            return S_OK;
    }
    return last;
}

HRESULT CaptureGraphBuilder::renderToDefault(IPin* out, const GUID* type) {
    // An explicit type wins; otherwise the pin's connected or first offered type picks the
    // renderer.
    const GUID major = given(type) ? *type : firstMajorType(out);
    const bool video = major == MEDIATYPE_Video;
    if (!video && major != MEDIATYPE_Audio)
        return VFW_E_CANNOT_RENDER;
    ComPtr<IBaseFilter> renderer;
    if (const HRESULT hr = CoCreateInstance(video ? CLSID_VideoRenderer : CLSID_AudioRender, nullptr,
                                            IID_IBaseFilter, renderer.out());
        FAILED(hr))
        return hr;
    if (const HRESULT hr = graph_->AddFilter(renderer.get(), video ? u"Video Renderer" : u"Audio Renderer");
        FAILED(hr))
        return hr;
    const HRESULT hr = connectToFilter(out, renderer.get());
    if (FAILED(hr))
        graph_->RemoveFilter(renderer.get());
    return hr;
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) noexcept {
    if (!source)
        return E_POINTER;
    if (!graph_)
        return E_UNEXPECTED;
    ComPtr<IPin> out;
    // Only the first free output matching category and type is used; any failure to find one is
    // reported as E_FAIL.
    if (FAILED(FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, out.put())))
        return E_FAIL;
    if (intermediate) {
        if (const HRESULT hr = connectToFilter(out.get(), intermediate); FAILED(hr))
            return hr;
        // The chain continues from the intermediate's first free output. A filter with none ends
        // the chain successfully when no sink was asked for.
        if (FAILED(FindPin(intermediate, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, out.put())))
            return sink ? E_FAIL : S_OK;
    }
    if (sink)
        return connectToFilter(out.get(), sink);
    // Without a sink, a default renderer is added.
    return renderToDefault(out.get(), type);
}

HRESULT CaptureGraphBuilder::SetOutputFileName(const GUID* type, const WCHAR* file, IBaseFilter** mux,
                                               IFileSinkFilter** sink) noexcept {
    if (!type || !file)
        return E_POINTER;
    // Only the AVI subtype is supported.
    if (*type != MEDIASUBTYPE_Avi)
        return E_INVALIDARG;
    if (!graph_)
        return E_UNEXPECTED;
    ComPtr<IBaseFilter> multiplexer;
    ComPtr<IBaseFilter> writer;
    ComPtr<IFileSinkFilter> fileSink;
    // Both filters are created and the file name set before anything enters the graph, so these
    // failures leave the graph unchanged.
    HRESULT hr = CoCreateInstance(CLSID_AviDest, nullptr, IID_IBaseFilter, multiplexer.out());
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_FileWriter, nullptr, IID_IBaseFilter, writer.out());
    if (SUCCEEDED(hr))
        hr = writer.query(IID_IFileSinkFilter, fileSink);
    if (SUCCEEDED(hr))
        hr = fileSink->SetFileName(file, nullptr);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph_->AddFilter(multiplexer.get(), u"AVI Mux")))
        return hr;
    if (FAILED(hr = graph_->AddFilter(writer.get(), u"File writer"))) {
        graph_->RemoveFilter(multiplexer.get());
        return hr;
    }
    ComPtr<IPin> out;
    // If the mux output cannot reach the writer, both added filters are removed.
    if (FAILED(hr = FindPin(multiplexer.get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, out.put())) ||
        FAILED(hr = connectToFilter(out.get(), writer.get()))) {
        graph_->RemoveFilter(writer.get());
        graph_->RemoveFilter(multiplexer.get());
        return hr;
    }
    // Both outputs are optional and filled only on success.
    if (mux)
        *mux = multiplexer.release();
    if (sink)
        *sink = fileSink.release();
    return S_OK;
}

} // namespace zv::dshow
