// The capture graph builder: renders a source's stream through an optional filter into a sink
// (or the default renderer of its major type), finds interfaces and pins around a filter, and puts
// an AVI multiplexer with its file writer into the graph. Connections are direct: no converter is
// put between two pins that do not agree on a type.
#pragma once

#include "com/object.h"
#include "dshow/interfaces.h"

namespace zv::dshow {

class CaptureGraphBuilder final : public ComObject<ICaptureGraphBuilder2> {
public:
    static ComPtr<ICaptureGraphBuilder2> create();

    HRESULT SetFiltergraph(IGraphBuilder* graph) noexcept override;
    HRESULT GetFiltergraph(IGraphBuilder** graph) noexcept override;
    // type MEDIASUBTYPE_Avi only; the file is created at once, so an unwritable path fails here.
    HRESULT SetOutputFileName(const GUID* type, const WCHAR* file, IBaseFilter** mux,
                              IFileSinkFilter** sink) noexcept override;
    // The filter itself, then its pins, then the filters upstream, then downstream (category
    // LOOK_UPSTREAM_ONLY / LOOK_DOWNSTREAM_ONLY: only that side).
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                          void** object) noexcept override;
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) noexcept override;
    HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                    BOOL unconnected, int index, IPin** pin) noexcept override;

private:
    CaptureGraphBuilder() = default;
    void* interfaceFor(const IID& iid) override {
        return iid == IID_ICaptureGraphBuilder2 ? static_cast<ICaptureGraphBuilder2*>(this) : nullptr;
    }
    HRESULT connectToFilter(IPin* out, IBaseFilter* filter);
    HRESULT renderToDefault(IPin* out, const GUID* type);

    ComPtr<IGraphBuilder> graph_;
};

} // namespace zv::dshow
