// The in-process server of the Quillary control: its class factory and the four exports.
#include "com/class_factory.h"
#include "com/creation.h"
#include "control/QuillaryCtrl.h"
#include "control/QuillaryIds.h"
#include "control/QuillaryRegistration.h"

#include <new>

using namespace zv::com;
using namespace quillary;

// Only functions marked with this are visible outside the library, and the tests expect exactly
// the four Dll entry points.
#define QUILLARY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Net number of LockServer(true) calls not yet matched by LockServer(false); DllCanUnloadNow
// requires it to be zero.
std::atomic<int> g_locks{0};

// The module's one class factory lives as long as the module.
class QuillaryFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID& iid, void** object) noexcept override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The factory is a global that is never freed, so these return fixed numbers and count
    // nothing.
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) noexcept override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Aggregation is refused before any object is made.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return callWithoutThrowing([&] {
            // The new control starts with one reference, and a successful QueryInterface adds one.
            // The Release then drops the creator's reference, so on success the caller holds the
            // only one, and on failure the object is deleted at once.
            auto* control = new CQuillaryCtrl();
            const HRESULT hr = control->QueryInterface(iid, object);
            control->Release();
            return hr;
        });
    }
    HRESULT LockServer(bool lock) noexcept override {
        // Unlocking decrements the same counter that locking increments.
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

QuillaryFactory g_factory;

} // namespace

QUILLARY_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the control's class is served; the property page identifier is refused here even though
    // it is registered.
    if (clsid != CLSID_Quillary)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

QUILLARY_EXPORT HRESULT DllCanUnloadNow() {
    // S_OK only while no control object is alive and no lock is held; for example, one live
    // control gives S_FALSE.
    return CQuillaryCtrl::ObjectCount() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

QUILLARY_EXPORT HRESULT DllRegisterServer() {
    // The address of this exported function lets modulePathOf find the library's own file, which
    // is the path written into the registry.
    return quillary::registerControl(modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

QUILLARY_EXPORT HRESULT DllUnregisterServer() {
    return quillary::unregisterControl();
}
