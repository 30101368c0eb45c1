// Reference counting and interface lookup for objects of our own that implement interfaces.
#pragma once

#include "com/unknown.h"

#include <atomic>

namespace zv::com {

// The object starts with one reference, which its creator holds. interfaceFor names the
// interfaces beyond IUnknown (the first interface answers for IUnknown).
template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT QueryInterface(const IID& iid, void** object) noexcept override {
        if (!object)
            return E_POINTER;
        *object = iid == IID_IUnknown ? static_cast<First*>(this) : interfaceFor(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++references_; }
    ULONG Release() noexcept override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    virtual void* interfaceFor(const IID& iid) = 0;

private:
    std::atomic<ULONG> references_{1};
};

// Hands an object made with new to a pointer holding its first reference.
template <class Interface, class Object>
ComPtr<Interface> adopt(Object* object) {
    return ComPtr<Interface>::attach(static_cast<Interface*>(object));
}

} // namespace zv::com
