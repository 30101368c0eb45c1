// The subset of VARIANT that dispatch calls carry: 16- and 32-bit integers and BSTR texts, by value
// or by reference, and the argument list of IDispatch::Invoke.
#pragma once

#include "com/bstr.h"
#include "com/hresult.h"

#include <cstdint>

namespace zv::com {

using VARTYPE = std::uint16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BYREF = 0x4000;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int16_t iVal;
        LONG lVal;
        BSTR bstrVal;
        std::int16_t* piVal;
        LONG* plVal;
        BSTR* pbstrVal;
    };
    VARIANT() : bstrVal(nullptr) {}
};

void VariantInit(VARIANT* value);
// Frees an owned BSTR (never what a reference points to) and empties the variant.
HRESULT VariantClear(VARIANT* value);

// Arguments of a call: rgvarg holds them last to first, as callers lay them out.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;

} // namespace zv::com
