// libnetinvoice.so: the two controls of the network invoicing software as in-process servers.
// TPreInvCom packs requests and unpacks replies; TNetInvCom hands a packed request to the
// software (NetInvoiceClient.exe) over the user's socket and returns its reply.
#include "com/class_factory.h"
#include "com/class_registry.h"
#include "com/creation.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "netinvoice/net_invoice_ids.h"
#include "netinvoice/net_invoice_wire.h"

#include <QString>
#include <cstdlib>

using namespace zv::com;
using namespace zv::netinvoice;

// Gives the COM entry points default visibility so the loader finds them in the shared object.
#define NETINVOICE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using enum ArgKind;
constexpr ArgKind kOneText[] = {Text};
constexpr ArgKind kFiveTexts[] = {Text, Text, Text, Text, Text};
// Each DISPID with its name and argument kinds; GetIDsOfNames and Invoke look members up in these
// tables.
constexpr DispatchMember kPreInvComMembers[] = {
    {DISPID_PackRequest, u"PackRequest", kOneText},
    {DISPID_UnpackReply, u"UnpackReply", kOneText},
};
constexpr DispatchMember kNetInvComMembers[] = {
    {DISPID_CallService, u"CallService", kFiveTexts},
};

// The dispatch interface carries UTF-16 while the wire functions take UTF-8; both conversions go
// through QString.
std::string utf8(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text)).toStdString();
}

std::u16string utf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// How long CallService waits for the software: ZV_NETINVOICE_TIMEOUT_MS, else a minute.
std::chrono::milliseconds answerTimeout() {
    const char* value = std::getenv("ZV_NETINVOICE_TIMEOUT_MS");
    // A missing, non-numeric, zero or negative value falls back to 60000 ms: "1500" gives 1.5
    // seconds, "abc" parses to 0 and so gives a minute.
    const long milliseconds = value ? std::strtol(value, nullptr, 10) : 0;
    return std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 60000);
}

// A dispatch object whose methods take texts and return a text.
class TextControl : public ComObject<IDispatch> {
public:
    // No type information is offered, so clients bind by name through GetIDsOfNames.
    HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) noexcept override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, std::uint32_t count, LCID,
                          DISPID* ids) noexcept override {
        return idsOfNames(members(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, std::uint32_t* argError) noexcept override {
        const DispatchMember* method = findMember(members(), member);
        if (!method)
            return DISP_E_MEMBERNOTFOUND;
        // A null params is replaced by this local one, so the checks and the call need no null
        // test.
        DISPPARAMS none;
        if (const HRESULT hr = checkArguments(*method, flags, params ? params : &none, argError); FAILED(hr))
            return hr;
        // Exceptions from call, the bad_alloc below included, are turned into an HRESULT by
        // callWithoutThrowing instead of leaving the interface.
        return callWithoutThrowing([&] {
            const std::u16string value = call(member, DispatchArgs(params ? *params : none));
            if (result) {
                // The old content of result is cleared before it takes the new BSTR; with a null
                // result the text is computed and discarded.
                VariantClear(result);
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocStringLen(value.data(), static_cast<std::uint32_t>(value.size()));
                if (!result->bstrVal)
                    throw std::bad_alloc();
            }
            return S_OK;
        });
    }

protected:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
    }
    virtual std::span<const DispatchMember> members() const = 0;
    virtual std::u16string call(DISPID member, const DispatchArgs& args) = 0;
};

class PreInvCom final : public TextControl {
    std::span<const DispatchMember> members() const override { return kPreInvComMembers; }
    std::u16string call(DISPID member, const DispatchArgs& args) override {
        // Both members take one text; any DISPID other than PackRequest goes to unpack, and after
        // findMember that can only be UnpackReply.
        const std::string text = utf8(args.inText(0));
        return utf16(member == DISPID_PackRequest ? pack(text) : unpack(text));
    }
};

class NetInvCom final : public TextControl {
    std::span<const DispatchMember> members() const override { return kNetInvComMembers; }
    std::u16string call(DISPID, const DispatchArgs& args) override {
        // The five texts go to callService in argument order (version, service, code, length,
        // packed request); the timeout is read anew on every call.
        const ServiceCall request{utf8(args.inText(0)), utf8(args.inText(1)), utf8(args.inText(2)),
                                  utf8(args.inText(3)), utf8(args.inText(4))};
        return utf16(callService(request, answerTimeout()));
    }
};

template <class Control>
class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID& iid, void** object) noexcept override {
        if (!object)
            return E_POINTER;
        *object =
            iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The factories are static objects, so the counts are fixed and Release never deletes.
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) noexcept override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return callWithoutThrowing([&] {
            auto* control = new Control();
            // The caller's interface comes from QueryInterface; the Release afterwards drops the
            // reference held since creation.
            const HRESULT hr = control->QueryInterface(iid, object);
            control->Release();
            return hr;
        });
    }
    HRESULT LockServer(bool) noexcept override { return S_OK; }
};

Factory<PreInvCom> g_preInvCom;
Factory<NetInvCom> g_netInvCom;

struct ClassEntry {
    CLSID clsid;
    const char* progId;
    const char* name;
};
// The registry entries DllRegisterServer writes and DllUnregisterServer removes, one per control.
constexpr ClassEntry kClasses[] = {
    {CLSID_PreInvCom, kPreInvComProgId, "PreInvCom Control"},
    {CLSID_NetInvCom, kNetInvComProgId, "NetInvCom Control"},
};

} // namespace

// Hands out the static factory of either control; any other class id gets
// CLASS_E_CLASSNOTAVAILABLE with *object left null.
NETINVOICE_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_PreInvCom)
        return g_preInvCom.QueryInterface(iid, object);
    if (clsid == CLSID_NetInvCom)
        return g_netInvCom.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

NETINVOICE_EXPORT HRESULT DllCanUnloadNow() {
    // Always S_FALSE, so the host keeps the module loaded while its static factories may be in
    // use.
    return S_FALSE;
}

NETINVOICE_EXPORT HRESULT DllRegisterServer() {
    // The module path is taken from the address of this function, so it names the file this code
    // was loaded from.
    const std::string module = modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).string();
    const bool written = ClassRegistry::fromEnvironment().edit([&](RegistryFile& file) {
        for (const ClassEntry& entry : kClasses) {
            const std::string key = "CLSID\\" + formatGuid(entry.clsid);
            // For each control: ProgID to name and to CLSID, then under the CLSID the name, this
            // module as in-process server with apartment threading, and the ProgID.
            file.setValue(entry.progId, "", entry.name);
            file.setValue(std::string(entry.progId) + "\\CLSID", "", formatGuid(entry.clsid));
            file.setValue(key, "", entry.name);
            file.setValue(key + "\\InprocServer32", "", module);
            file.setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
            file.setValue(key + "\\ProgID", "", entry.progId);
        }
    });
    // S_OK only when edit reports the file written; otherwise SELFREG_E_CLASS.
    return written ? S_OK : SELFREG_E_CLASS;
}

NETINVOICE_EXPORT HRESULT DllUnregisterServer() {
    const bool written = ClassRegistry::fromEnvironment().edit([](RegistryFile& file) {
        for (const ClassEntry& entry : kClasses) {
            file.deleteTree("CLSID\\" + formatGuid(entry.clsid));
            file.deleteTree(entry.progId);
        }
    });
    return written ? S_OK : SELFREG_E_CLASS;
}
