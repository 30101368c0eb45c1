/*
 * Drives the invoice control through its IDispatch interface. The constructor creates it by
 * ProgID, and every method builds its arguments as VARIANTs and goes through Invoke. Input texts
 * are lent as BSTRs. Output texts and numbers are passed by reference into local Bstr slots or the
 * caller's LONG. After the call, output texts are copied into the caller's UTF-16 strings. A
 * failed creation or call throws ComError with the HRESULT in hex.
 */
#include "client/TQuillary.h"

#include "com/creation.h"
#include "control/QuillaryIds.h"

#include <algorithm>
#include <vector>

using namespace zv::com;
using namespace quillary;

namespace {

// Borrows the Bstr's pointer without copying, so the Bstr must live until Invoke returns; each
// caller keeps it as a local for the whole call.
VARIANT text(const Bstr& value) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = value.get();
    return v;
}

// Passes the slot's address so the control writes its text into the Bstr, which the caller copies
// out afterwards.
VARIANT textOut(Bstr& slot) {
    VARIANT v;
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = slot.out();
    return v;
}

VARIANT number(LONG value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Points at the caller's LONG, so the control's value lands in pRet directly.
VARIANT numberOut(LONG& slot) {
    VARIANT v;
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &slot;
    return v;
}

// Writes eight upper-case hex digits from the top nibble down, working on the unsigned value so
// shifting a negative HRESULT brings in no sign bits; REGDB_E_CLASSNOTREG gives 0x80040154.
std::string hex(HRESULT hr) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text += digits[(static_cast<std::uint32_t>(hr) >> shift) & 0xF];
    return text;
}

} // namespace

TQuillary::TQuillary() {
    const HRESULT hr = createObject(kProgId, IID_IDispatch, m_control.out());
    if (FAILED(hr))
        throw ComError(std::string("the control ") + kProgId + " cannot be created (" + hex(hr) + ")", hr);
}

// A control without IHostUiSite is left without host UI, and no error is raised.
void TQuillary::SetHostUi(IHostUi* ui) {
    ComPtr<IHostUiSite> site;
    if (SUCCEEDED(m_control.query(IID_IHostUiSite, site)))
        site->SetHostUi(ui);
}

TQuillary::LONG TQuillary::Invoke(DISPID member, std::initializer_list<VARIANT> args) {
    // DISPPARAMS lists arguments last to first, so the first-to-last list is reversed before the
    // call.
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = static_cast<std::uint32_t>(reversed.size());
    VARIANT result;
    const HRESULT hr =
        m_control->Invoke(member, IID_IDispatch, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    if (FAILED(hr))
        throw ComError("call " + std::to_string(member) + " of the control failed (" + hex(hr) + ")", hr);
    // Any result other than a 4-byte integer counts as 0.
    return result.vt == VT_I4 ? result.lVal : 0;
}

TQuillary::LONG TQuillary::GetCurInv(std::u16string& strData, LONG& pRet) {
    Bstr data;
    const LONG result = Invoke(DISPID_GetCurInv, {textOut(data), numberOut(pRet)});
    // The text is copied out after the call, while data still owns it.
    strData = data.view();
    return result;
}

TQuillary::LONG TQuillary::GetPrntReturnData(std::u16string& strData, LONG& pRet) {
    Bstr data;
    const LONG result = Invoke(DISPID_GetPrntReturnData, {textOut(data), numberOut(pRet)});
    strData = data.view();
    return result;
}

TQuillary::LONG TQuillary::GetVersion(std::u16string& strVersion, LONG& pRet) {
    Bstr version;
    const LONG result = Invoke(DISPID_GetVersion, {textOut(version), numberOut(pRet)});
    strVersion = version.view();
    return result;
}

TQuillary::LONG TQuillary::PrntInv(std::u16string_view strPrntData, LONG& pRet) {
    const Bstr data(strPrntData);
    return Invoke(DISPID_PrntInv, {text(data), numberOut(pRet)});
}

// pRet is passed in by value here, so nothing comes back through it.
TQuillary::LONG TQuillary::TestPrnt(LONG pRet) {
    return Invoke(DISPID_TestPrnt, {number(pRet)});
}

TQuillary::LONG TQuillary::GetErrInf(std::u16string& pBstr) {
    Bstr message;
    const LONG result = Invoke(DISPID_GetErrInf, {textOut(message)});
    pBstr = message.view();
    return result;
}

TQuillary::LONG TQuillary::GetInterfaceState() {
    return Invoke(DISPID_GetInterfaceState, {});
}

TQuillary::LONG TQuillary::PrntInv_GetInvInf(std::u16string_view strPrntData, std::u16string& strReInvCode,
                                             std::u16string& strReInvNO) {
    const Bstr data(strPrntData);
    Bstr code;
    Bstr number;
    // The input text comes first, then the slots for the returned invoice code and number.
    const LONG result = Invoke(DISPID_PrntInv_GetInvInf, {text(data), textOut(code), textOut(number)});
    strReInvCode = code.view();
    strReInvNO = number.view();
    return result;
}

TQuillary::LONG TQuillary::TestPrntRe() {
    return Invoke(DISPID_TestPrntRe, {});
}

TQuillary::LONG TQuillary::PreviewInv(std::u16string_view strPrntData) {
    const Bstr data(strPrntData);
    return Invoke(DISPID_PreviewInv, {text(data)});
}

TQuillary::LONG TQuillary::TestPreviewInv() {
    return Invoke(DISPID_TestPreviewInv, {});
}

TQuillary::LONG TQuillary::QueryInv(std::u16string& strData, LONG& pRet) {
    Bstr data;
    const LONG result = Invoke(DISPID_QueryInv, {textOut(data), numberOut(pRet)});
    strData = data.view();
    return result;
}

void TQuillary::AboutBox() {
    // The control's result is discarded.
    Invoke(DISPID_AboutBox, {});
}
