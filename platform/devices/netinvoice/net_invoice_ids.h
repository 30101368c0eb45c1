// The identifiers of the two network invoicing controls.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"

namespace zv::netinvoice {

inline constexpr com::CLSID CLSID_PreInvCom = com::guidLiteral("{6C1F4A52-3B8E-4D0A-9E57-2A41C7D9B301}");
inline constexpr const char* kPreInvComProgId = "PreInvCom.PreInvComCtrl.1";
inline constexpr com::CLSID CLSID_NetInvCom = com::guidLiteral("{B4E0D8A7-5C29-4F63-8A1D-93E2F06C7B42}");
inline constexpr const char* kNetInvComProgId = "NetInvCom.NetInvComCtrl.1";

// Dispatch identifiers.
enum : com::DISPID {
    DISPID_PackRequest = 1, // TPreInvCom
    DISPID_UnpackReply = 2, // TPreInvCom
    DISPID_CallService = 1, // TNetInvCom
};

} // namespace zv::netinvoice
