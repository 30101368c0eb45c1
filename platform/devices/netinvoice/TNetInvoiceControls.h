// The typed wrappers of the network invoicing controls, as a host program holds them: created by
// ProgID, one method per member of their dispatch interfaces, texts as UTF-16. A control that cannot
// be created or called throws NetInvoiceControlError.
#pragma once

#include "com/dispatch.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

class NetInvoiceControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Holds one control created by its ProgID and calls its text methods.
class TTextControl {
protected:
    explicit TTextControl(const char* progId);
    std::u16string Invoke(zv::com::DISPID member, std::initializer_list<std::u16string_view> args);

private:
    zv::com::ComPtr<zv::com::IDispatch> m_control;
};

// Packs a request as the network invoicing software takes it and unpacks its replies.
class TPreInvCom final : public TTextControl {
public:
    TPreInvCom();
    std::u16string PackRequest(std::u16string_view request);
    std::u16string UnpackReply(std::u16string_view packedReply);
};

// Sends a packed request to a service of the network invoicing software; the reply starts with a
// 16-character header before the packed reply.
class TNetInvCom final : public TTextControl {
public:
    TNetInvCom();
    std::u16string CallService(std::u16string_view version, std::u16string_view service,
                               std::u16string_view code, std::u16string_view length,
                               std::u16string_view packedRequest);
};
