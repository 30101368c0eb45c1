/*
 * Empties variants and frees only a BSTR held by value, never one reached through VT_BYREF.
 */
#include "com/variant.h"

namespace zv::com {

void VariantInit(VARIANT* value) {
    value->vt = VT_EMPTY;
    value->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* value) {
    if (!value)
        return E_POINTER;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    VariantInit(value);
    return S_OK;
}

} // namespace zv::com
