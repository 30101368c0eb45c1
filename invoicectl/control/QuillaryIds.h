// The identifiers of the Quillary control, its type library and its dispatch interface.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"

namespace quillary {

using zv::com::guidLiteral;

// The only class identifier DllGetClassObject accepts; registration writes it under both the class
// key and the ProgID.
inline constexpr zv::com::CLSID CLSID_Quillary = guidLiteral("{32E85E39-1802-43D2-99EF-2CF83E195F07}");
// Maps to CLSID_Quillary through the registry; the wrapper and the tests create the control by it.
inline constexpr const char* kProgId = "QUILLARY.QuillaryCtrl.1";
inline constexpr zv::com::GUID LIBID_QUILLARYLib = guidLiteral("{5E15F3E3-E478-4963-BAC1-B905949B1635}");
inline constexpr zv::com::IID DIID__DQuillary = guidLiteral("{13B58D00-EDFD-4D1D-A825-C168B8C6FD8A}");
inline constexpr zv::com::IID DIID__DQuillaryEvents = guidLiteral("{F7BE9C1B-EA4A-47BE-A96F-607D0E77394E}");
// Registered with a server entry, but DllGetClassObject refuses it with CLASS_E_CLASSNOTAVAILABLE.
inline constexpr zv::com::CLSID CLSID_QuillaryPropPage =
    guidLiteral("{94C76EE8-1BEC-4175-BC0D-1BFFAEFDE72B}");

// Dispatch identifiers of _DQuillary.
enum Dispid : zv::com::DISPID {
    // Hosts that call Invoke by identifier pass these values, and kMembers pairs each one with its
    // name and argument kinds.
    DISPID_GetCurInv = 1,
    DISPID_GetPrntReturnData = 2,
    DISPID_GetVersion = 3,
    DISPID_PrntInv = 4,
    DISPID_TestPrnt = 5,
    DISPID_GetErrInf = 6,
    DISPID_GetInterfaceState = 7,
    DISPID_PrntInv_GetInvInf = 8,
    DISPID_TestPrntRe = 9,
    DISPID_PreviewInv = 10,
    DISPID_TestPreviewInv = 11,
    DISPID_QueryInv = 12,
    // The standard dispatch identifier of an about box; Invoke returns no value for it.
    DISPID_AboutBox = -552,
};

} // namespace quillary
