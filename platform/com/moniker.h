// Names of objects (monikers), the bind context they are bound in, parsing a display name back
// into a moniker, and the process's running object table.
#pragma once

#include "com/object.h"

#include <functional>
#include <string>
#include <string_view>

namespace zv::com {

constexpr IID IID_IBindCtx = guidLiteral("{0000000E-0000-0000-C000-000000000046}");
constexpr IID IID_IMoniker = guidLiteral("{0000000F-0000-0000-C000-000000000046}");
constexpr IID IID_IRunningObjectTable = guidLiteral("{00000010-0000-0000-C000-000000000046}");

constexpr HRESULT MK_E_SYNTAX = hresult(0x800401E4);
constexpr HRESULT MK_E_NOOBJECT = hresult(0x800401E5);
constexpr HRESULT MK_E_UNAVAILABLE = hresult(0x800401E3);

// Carries nothing of its own here; binding calls take one as on every platform.
struct IBindCtx : IUnknown {
protected:
    ~IBindCtx() = default;
};

struct IMoniker : IUnknown {
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, const IID& iid,
                                 void** object) noexcept = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, const IID& iid,
                                  void** object) noexcept = 0;
    // The name is task memory (CoTaskMemFree).
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, char16_t** name) noexcept = 0;

protected:
    ~IMoniker() = default;
};

HRESULT CreateBindCtx(std::uint32_t reserved, IBindCtx** context);

// A moniker made of its display name and what binding it does (a failing binder returns its error).
using Binder = std::function<HRESULT(const IID& iid, void** object)>;
ComPtr<IMoniker> makeMoniker(std::u16string displayName, Binder toObject, Binder toStorage = {});

// "<prefix>:<rest>" display names are parsed by the parser registered for the prefix.
using MonikerParser = std::function<HRESULT(std::u16string_view displayName, IMoniker** moniker)>;
void registerMonikerParser(std::u16string prefix, MonikerParser parser);
HRESULT MkParseDisplayName(IBindCtx* context, const char16_t* displayName, ULONG* eaten, IMoniker** moniker);

// An item name under a delimiter ("!"); it binds only through the running object table.
HRESULT CreateItemMoniker(const char16_t* delimiter, const char16_t* item, IMoniker** moniker);

constexpr std::uint32_t ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = 0x000401E7;

// Objects registered under the display name of a moniker, for this process.
struct IRunningObjectTable : IUnknown {
    virtual HRESULT Register(std::uint32_t flags, IUnknown* object, IMoniker* name,
                             std::uint32_t* cookie) noexcept = 0;
    virtual HRESULT Revoke(std::uint32_t cookie) noexcept = 0;
    virtual HRESULT IsRunning(IMoniker* name) noexcept = 0;
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) noexcept = 0;

protected:
    ~IRunningObjectTable() = default;
};

HRESULT GetRunningObjectTable(std::uint32_t reserved, IRunningObjectTable** table);

} // namespace zv::com
