/*
 * Supplies the reference counting and IUnknown answer of CUnknown, and counts live CUnknown
 * objects in a process-wide atomic. When an outer object is given, GetOwner returns it; otherwise
 * it returns the inner Self object, whose calls come back to the non-delegating methods.
 */
#include "dshow/base/unknown.h"

namespace zv::dshow {
namespace {
// Raised by each constructor and lowered by each destructor; ObjectCount reads it.
std::atomic<LONG> objects{0};
}

CUnknown::CUnknown(const WCHAR*, IUnknown* outer, HRESULT*) : owner_(outer ? outer : &self_) {
    ++objects;
}

CUnknown::~CUnknown() {
    --objects;
}

HRESULT CUnknown::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (!object)
        return E_POINTER;
    // Only IID_IUnknown is answered here, always with the inner Self object, never with the outer
    // one.
    if (iid == IID_IUnknown)
        return GetInterface(&self_, object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() noexcept {
    return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease() noexcept {
    const LONG left = --m_cRef;
    if (left == 0) {
        m_cRef = 1; // a release during destruction must not delete again
        delete this;
    }
    return static_cast<ULONG>(left);
}

LONG CUnknown::ObjectCount() {
    return objects;
}

HRESULT GetInterface(IUnknown* interface, void** object) {
    if (!object)
        return E_POINTER;
    *object = interface;
    // The reference is taken through the interface handed in, so an outer object's count rises
    // when its interface is returned.
    interface->AddRef();
    return S_OK;
}

} // namespace zv::dshow
