// The typed wrapper of the Quillary control (ProgID "QUILLARY.QuillaryCtrl.1"), as a host program
// holds it: one method per member of the dispatch interface, texts as UTF-16. Calls run on the thread
// that created the wrapper.
#pragma once

#include "com/dispatch.h"
#include "com/host_ui.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillary {

// A failed creation or call, with the result code of the component layer.
class ComError : public std::runtime_error {
public:
    ComError(const std::string& what, zv::com::HRESULT code) : std::runtime_error(what), code_(code) {}
    zv::com::HRESULT code() const { return code_; }

private:
    zv::com::HRESULT code_;
};

} // namespace quillary

class TQuillary {
public:
    using LONG = zv::com::LONG;

    // Creates the control by its ProgID; throws quillary::ComError (REGDB_E_CLASSNOTREG when it is not
    // registered).
    TQuillary();
    // The host's message boxes for the control; ui must outlive the wrapper.
    void SetHostUi(zv::com::IHostUi* ui);

    LONG GetCurInv(std::u16string& strData, LONG& pRet);
    LONG GetPrntReturnData(std::u16string& strData, LONG& pRet);
    LONG GetVersion(std::u16string& strVersion, LONG& pRet);
    LONG PrntInv(std::u16string_view strPrntData, LONG& pRet);
    LONG TestPrnt(LONG pRet);
    LONG GetErrInf(std::u16string& pBstr);
    LONG GetInterfaceState();
    LONG PrntInv_GetInvInf(std::u16string_view strPrntData, std::u16string& strReInvCode,
                           std::u16string& strReInvNO);
    LONG TestPrntRe();
    LONG PreviewInv(std::u16string_view strPrntData);
    LONG TestPreviewInv();
    LONG QueryInv(std::u16string& strData, LONG& pRet);
    void AboutBox();

private:
    // Calls the member with the arguments first to last; throws quillary::ComError when it fails.
    LONG Invoke(zv::com::DISPID member, std::initializer_list<zv::com::VARIANT> args);

    zv::com::ComPtr<zv::com::IDispatch> m_control;
};
