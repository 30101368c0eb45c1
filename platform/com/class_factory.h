// Class objects that make the instances of one class, and the entry points of an in-process server.
#pragma once

#include "com/unknown.h"

namespace zv::com {

constexpr IID IID_IClassFactory = guidLiteral("{00000001-0000-0000-C000-000000000046}");

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) noexcept = 0;
    virtual HRESULT LockServer(bool lock) noexcept = 0;

protected:
    ~IClassFactory() = default;
};

// Exported by every in-process server library.
using DllGetClassObjectFunction = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllRegisterServerFunction = HRESULT (*)();
using DllCanUnloadNowFunction = HRESULT (*)();

} // namespace zv::com
