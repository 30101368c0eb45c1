// Everything CoCreateInstance and the system device enumerator offer of this layer: the filter
// graph, the clocks, the capture graph builder, the renderers, the AVI multiplexer and file
// writer, and the configured devices. Safe to call more than once.
#pragma once

#include "dshow/base/unknown.h"

#include <new>

namespace zv::dshow {

void registerDirectShowClasses();

// Makes a filter of the class (default-constructed, no outer object) and answers the query.
template <class Filter>
HRESULT createFilter(const IID& iid, void** object) {
    auto* filter = new (std::nothrow) Filter();
    if (!filter)
        return E_OUTOFMEMORY;
    filter->NonDelegatingAddRef();
    const HRESULT hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

} // namespace zv::dshow
