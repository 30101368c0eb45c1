// The Quillary control: the dispatch interface _DQuillary over one invoice engine. Apartment
// threaded: it serves calls only on the thread that created it.
#pragma once

#include "com/apartment.h"
#include "com/dispatch.h"
#include "com/host_ui.h"
#include "link/InvoiceLink.h"

#include <atomic>
#include <string>

class CQuillaryCtrl final : public zv::com::IDispatch, public zv::com::IHostUiSite {
public:
    CQuillaryCtrl();

    // IUnknown
    zv::com::HRESULT QueryInterface(const zv::com::IID& iid, void** object) noexcept override;
    zv::com::ULONG AddRef() noexcept override;
    zv::com::ULONG Release() noexcept override;
    // IDispatch
    zv::com::HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
    zv::com::HRESULT GetTypeInfo(std::uint32_t index, zv::com::LCID locale,
                                 zv::com::ITypeInfo** info) noexcept override;
    zv::com::HRESULT GetIDsOfNames(const zv::com::IID& iid, const char16_t* const* names, std::uint32_t count,
                                   zv::com::LCID locale, zv::com::DISPID* ids) noexcept override;
    zv::com::HRESULT Invoke(zv::com::DISPID member, const zv::com::IID& iid, zv::com::LCID locale,
                            std::uint16_t flags, zv::com::DISPPARAMS* params, zv::com::VARIANT* result,
                            zv::com::EXCEPINFO* exception, std::uint32_t* argError) noexcept override;
    // IHostUiSite
    zv::com::HRESULT SetHostUi(zv::com::IHostUi* ui) noexcept override;

    // Live objects of the module.
    static int ObjectCount() { return s_objects.load(); }

private:
    ~CQuillaryCtrl();
    // The result of the method, or nothing (AboutBox).
    zv::com::LONG Call(zv::com::DISPID member, const zv::com::DispatchArgs& args);
    std::string LoadTestFile();
    void ShowMessage(const std::string& ansiText);

    std::atomic<zv::com::ULONG> m_references{1};
    zv::com::ApartmentThread m_apartment;
    zv::com::IHostUi* m_ui = nullptr;
    CInvoiceLink m_link;
    static std::atomic<int> s_objects;
};
