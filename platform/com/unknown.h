// The base interface of every component object, and a smart pointer that holds one reference.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"

#include <utility>

namespace zv::com {

constexpr IID IID_IUnknown = guidLiteral("{00000000-0000-0000-C000-000000000046}");

// Methods never let an exception out.
struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) noexcept = 0;
    virtual ULONG AddRef() noexcept = 0;
    virtual ULONG Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    static ComPtr attach(T* object) {
        ComPtr pointer;
        pointer.object_ = object;
        return pointer;
    }
    // Takes a reference of its own.
    static ComPtr share(T* object) {
        if (object)
            object->AddRef();
        return attach(object);
    }
    ComPtr(const ComPtr& other) : object_(other.object_) {
        if (object_)
            object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (object_)
            std::exchange(object_, nullptr)->Release();
    }
    // Hands the reference held to the caller.
    T* release() { return std::exchange(object_, nullptr); }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For an out argument of a creating call.
    void** out() {
        reset();
        return reinterpret_cast<void**>(&object_);
    }

    // For an out argument typed as the interface.
    T** put() {
        reset();
        return &object_;
    }

    // Asks the object for another of its interfaces.
    template <class U>
    HRESULT query(const IID& iid, ComPtr<U>& result) const {
        return object_ ? object_->QueryInterface(iid, result.out()) : E_POINTER;
    }

private:
    T* object_ = nullptr;
};

} // namespace zv::com
