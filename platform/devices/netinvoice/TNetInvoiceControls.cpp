/*
 * Wraps one network invoicing control created by ProgID. Each typed method passes its UTF-16 texts
 * to Invoke under a fixed DISPID. Invoke builds the DISPPARAMS, calls the control's
 * IDispatch::Invoke and returns the BSTR reply as a u16string. A control that cannot be created,
 * or a call that fails, throws NetInvoiceControlError.
 */
#include "netinvoice/TNetInvoiceControls.h"

#include "com/bstr.h"
#include "com/creation.h"
#include "netinvoice/net_invoice_ids.h"

#include <algorithm>
#include <vector>

using namespace zv::com;
using namespace zv::netinvoice;

TTextControl::TTextControl(const char* progId) {
    if (FAILED(createObject(progId, IID_IDispatch, m_control.out())))
        throw NetInvoiceControlError(std::string("the control ") + progId + " cannot be created");
}

std::u16string TTextControl::Invoke(DISPID member, std::initializer_list<std::u16string_view> args) {
    std::vector<Bstr> texts;
    texts.reserve(args.size());
    for (const std::u16string_view arg : args)
        texts.emplace_back(arg);
    // Dispatch arguments go last first, so CallService's version lands in rgvarg[4] and its packed
    // request in rgvarg[0]. The Bstr vector keeps the strings alive until the call returns.
    std::vector<VARIANT> reversed(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        reversed[texts.size() - 1 - i].vt = VT_BSTR;
        reversed[texts.size() - 1 - i].bstrVal = texts[i].get();
    }
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = static_cast<std::uint32_t>(reversed.size());
    VARIANT result;
    const HRESULT hr =
        m_control->Invoke(member, IID_IDispatch, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // A failed call, or a reply that is not a BSTR, has its result cleared and is reported with
    // the DISPID in the message.
    if (FAILED(hr) || result.vt != VT_BSTR) {
        VariantClear(&result);
        throw NetInvoiceControlError("call " + std::to_string(member) +
                                     " of a network invoicing control failed");
    }
    Bstr reply;
    *reply.out() = result.bstrVal;
    return std::u16string(reply.view());
}

TPreInvCom::TPreInvCom() : TTextControl(kPreInvComProgId) {}

std::u16string TPreInvCom::PackRequest(std::u16string_view request) {
    return Invoke(DISPID_PackRequest, {request});
}

std::u16string TPreInvCom::UnpackReply(std::u16string_view packedReply) {
    return Invoke(DISPID_UnpackReply, {packedReply});
}

TNetInvCom::TNetInvCom() : TTextControl(kNetInvComProgId) {}

std::u16string TNetInvCom::CallService(std::u16string_view version, std::u16string_view service,
                                       std::u16string_view code, std::u16string_view length,
                                       std::u16string_view packedRequest) {
    return Invoke(DISPID_CallService, {version, service, code, length, packedRequest});
}
