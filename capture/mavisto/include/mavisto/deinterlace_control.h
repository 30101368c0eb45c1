// The control and settings interfaces of the isp filter (deinterlacing, noise reduction).
#pragma once

#include "com/bstr.h"
#include "dshow/interfaces.h"

#include <cstdint>

namespace mavisto {

using namespace zv::dshow;
using zv::com::BSTR;

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr CLSID CLSID_DeinterlaceFilter = guidLiteral("{437B0D3A-4689-4FA6-A7DD-EB4928203C2F}");
constexpr IID IID_IDeinterlace = guidLiteral("{463D645C-48F7-11D4-8464-0008C782A257}");
constexpr IID IID_IDeinterlace2 = guidLiteral("{7402D283-1AA1-4BBB-B2D7-9B677270D531}");
constexpr IID IID_IDeinterlaceControl = guidLiteral("{857A3C03-EA7C-40F2-84FC-DD89731948F3}");
constexpr IID IID_IDenoiseControl = guidLiteral("{5866B18D-8670-4754-A1FA-AFE411D4B30D}");

struct IDeinterlace : IUnknown {
    virtual HRESULT GetMode(int* mode) noexcept = 0;
    // Any value is kept; one outside 1020..1026 deinterlaces as 1020.
    virtual HRESULT SetMode(int mode) noexcept = 0;

protected:
    ~IDeinterlace() = default;
};

struct IDeinterlace2 : IDeinterlace {
    // VARIANT_TRUE: the field of frame lines 1, 3, 5, ... comes first.
    virtual HRESULT GetFieldOrder(VARIANT_BOOL* oddFirst) noexcept = 0;
    virtual HRESULT SetFieldOrder(VARIANT_BOOL oddFirst) noexcept = 0;
    // The method plug-in's name (null when none), a copy the caller frees.
    virtual HRESULT GetPluginName(BSTR* name) noexcept = 0;
    // Replaces the method plug-in host at once, whatever the mode.
    virtual HRESULT SetPluginName(BSTR name) noexcept = 0;
    virtual HRESULT GetDoubleRate(VARIANT_BOOL* doubleRate) noexcept = 0;
    // Only VARIANT_TRUE switches double rate on.
    virtual HRESULT SetDoubleRate(VARIANT_BOOL doubleRate) noexcept = 0;

protected:
    ~IDeinterlace2() = default;
};

// Deinterlace modes selected by IDeinterlaceControl::Enable.
enum DeinterlaceEnable : int {
    kDeinterlaceOff = 0,
    kDeinterlaceSimilarity = 1, // mode 1020
    kDeinterlaceMoComp = 2,     // mode 1026
    kDeinterlaceLineDouble = 3, // mode 1021
};

struct IDeinterlaceControl : IUnknown {
    // 0 off; 1, 2, 3 on in modes 1020, 1026, 1021; any other value on in the current mode.
    virtual HRESULT Enable(int type) noexcept = 0;

protected:
    ~IDeinterlaceControl() = default;
};

struct IDenoiseControl : IUnknown {
    // 0 off, otherwise on with that noise reduction strength.
    virtual HRESULT Enable(int value) noexcept = 0;

protected:
    ~IDenoiseControl() = default;
};

} // namespace mavisto
