// The base of filters, pins and tasks: a non-delegating IUnknown that an outer object may own.
#pragma once

#include "dshow/types.h"

#include <atomic>

namespace zv::dshow {

struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept = 0;
    virtual ULONG NonDelegatingAddRef() noexcept = 0;
    virtual ULONG NonDelegatingRelease() noexcept = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// The count starts at 0: the creator takes the first reference. The last release deletes the object.
class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(const WCHAR* name, IUnknown* outer, HRESULT* hr = nullptr);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // The outer object, or this object's own non-delegating IUnknown.
    IUnknown* GetOwner() const { return owner_; }
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    ULONG NonDelegatingAddRef() noexcept override;
    ULONG NonDelegatingRelease() noexcept override;
    // Objects alive in the process (for tests that check nothing leaks).
    static LONG ObjectCount();

protected:
    std::atomic<LONG> m_cRef{0};

private:
    // This object's own IUnknown, whose methods are the non-delegating ones.
    struct Self final : IUnknown {
        explicit Self(INonDelegatingUnknown* inner) : inner(inner) {}
        HRESULT QueryInterface(const IID& iid, void** object) noexcept override {
            return inner->NonDelegatingQueryInterface(iid, object);
        }
        ULONG AddRef() noexcept override { return inner->NonDelegatingAddRef(); }
        ULONG Release() noexcept override { return inner->NonDelegatingRelease(); }
        INonDelegatingUnknown* inner;
    };
    Self self_{this};
    IUnknown* owner_;
};

// Hands out interface as the answer of a query, with a reference.
HRESULT GetInterface(IUnknown* interface, void** object);

} // namespace zv::dshow

// The IUnknown of a class deriving from CUnknown and interfaces: everything goes to the owner.
#define DECLARE_IUNKNOWN                                                                                     \
    ::zv::com::HRESULT QueryInterface(const ::zv::com::IID& iid, void** object) noexcept override {          \
        return GetOwner()->QueryInterface(iid, object);                                                      \
    }                                                                                                        \
    ::zv::com::ULONG AddRef() noexcept override {                                                            \
        return GetOwner()->AddRef();                                                                         \
    }                                                                                                        \
    ::zv::com::ULONG Release() noexcept override {                                                           \
        return GetOwner()->Release();                                                                        \
    }
