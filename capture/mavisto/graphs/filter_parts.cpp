/*
 * Creates the library's own filters and the pseudo-colour task and hands each out as a single
 * interface pointer. Every factory goes through Make, which balances the object's reference count
 * so the returned smart pointer holds the only reference.
 */
#include "graphs/filter_parts.h"

#include "filters/deinterlace_filter.h"
#include "filters/multi_graph_sinker.h"
#include "filters/multi_graph_source.h"

#include <new>

namespace mavisto {
namespace {

// The object's interface with the one reference the caller owns.
template <class Interface, class Object, class... Args>
CComPtr<Interface> Make(const IID& iid, Args... args) {
    // With nothrow, an allocation failure gives a null smart pointer instead of an exception.
    auto* object = new (std::nothrow) Object(args...);
    if (!object)
        return {};
    // The extra reference keeps the object alive across the query; the release that follows leaves
    // only the query's reference, or none when the query failed.
    object->NonDelegatingAddRef();
    CComPtr<Interface> held;
    object->NonDelegatingQueryInterface(iid, reinterpret_cast<void**>(&held));
    object->NonDelegatingRelease();
    return held;
}

} // namespace

CComPtr<IBaseFilter> NewIspFilter() {
    return Make<IBaseFilter, CDeinterlaceFilter>(IID_IBaseFilter, u"d-isp filter", nullptr);
}

CComPtr<IUnknown> NewPColorTask() {
    return Make<IUnknown, CPColorIspTask>(IID_IUnknown, u"pcolor");
}

CComPtr<IBaseFilter> NewVideoSinker() {
    return Make<IBaseFilter, CMultiGraphSinkerFilterDump>(IID_IBaseFilter, nullptr);
}

CComPtr<IBaseFilter> NewAudioSinker() {
    return Make<IBaseFilter, CMultiGraphSinkerFilter>(IID_IBaseFilter, nullptr);
}

CComPtr<IBaseFilter> NewBridgeSource() {
    return Make<IBaseFilter, CMultiGraphSourceFilter>(IID_IBaseFilter, nullptr);
}

CComPtr<IBaseFilter> NewEncVideoTap() {
    return Make<IBaseFilter, CEncVideoSorvaloFilter>(IID_IBaseFilter, nullptr);
}

} // namespace mavisto
