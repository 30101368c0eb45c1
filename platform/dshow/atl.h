// Smart pointers and an owned BSTR in the ATL manner: a CComPtr converts to its raw pointer and
// its address is an out argument.
#pragma once

#include "com/bstr.h"
#include "com/creation.h"
#include "com/unknown.h"

#include <memory>
#include <utility>

namespace zv::dshow {

// Holds one counted reference. Constructing from or assigning a raw pointer adds a reference, and
// destruction or Release drops it. Attach and Detach move ownership without changing the count.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(T* object) : p(object) {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }
    // AddRef comes before Release, so assigning the pointer already held does not free the object
    // in between.
    CComPtr& operator=(T* object) {
        if (object)
            object->AddRef();
        Release();
        p = object;
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    // The self check keeps a self-move from releasing the held object and then taking the now
    // empty pointer.
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }

    operator T*() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    // For an out argument; the pointer must be empty.
    T** operator&() { return &p; }
    bool operator!() const { return p == nullptr; }

    // p is cleared before the old object is released, so the pointer is empty afterwards and a
    // second call does nothing.
    void Release() {
        if (p)
            std::exchange(p, nullptr)->Release();
    }
    void Attach(T* object) {
        Release();
        p = object;
    }
    T* Detach() { return std::exchange(p, nullptr); }
    // The caller gets its own reference and must release it. A null target returns E_POINTER and
    // writes nothing.
    com::HRESULT CopyTo(T** target) const {
        if (!target)
            return com::E_POINTER;
        *target = p;
        if (p)
            p->AddRef();
        return com::S_OK;
    }
    template <class Q>
    com::HRESULT QueryInterface(const com::IID& iid, Q** target) const {
        return p ? p->QueryInterface(iid, reinterpret_cast<void**>(target)) : com::E_POINTER;
    }
    com::HRESULT CoCreateInstance(const com::CLSID& clsid, const com::IID& iid,
                                  com::IUnknown* outer = nullptr) {
        // Releases any held object first, because the creation call writes straight into p.
        Release();
        return com::CoCreateInstance(clsid, outer, iid, reinterpret_cast<void**>(&p));
    }

    T* p = nullptr;
};

// Holds the interface iid of whatever object it is given.
template <class T, const com::IID* iid>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(com::IUnknown* object) { *this = object; }
    // A successful query returns an interface that already carries a reference, so Attach takes it
    // without another AddRef. A null object leaves the pointer empty.
    CComQIPtr& operator=(com::IUnknown* object) {
        T* found = nullptr;
        if (object)
            object->QueryInterface(*iid, reinterpret_cast<void**>(&found));
        this->Attach(found);
        return *this;
    }
};

// Owns one BSTR: a copy allocates a new string, and destruction or Empty frees it.
class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(const char16_t* text) : m_str(com::SysAllocString(text)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR& operator=(const CComBSTR& other) {
        if (this != std::addressof(other)) {
            Empty();
            m_str = other.Copy();
        }
        return *this;
    }
    ~CComBSTR() { Empty(); }
    operator com::BSTR() const { return m_str; }
    com::BSTR* operator&() { return &m_str; }
    std::uint32_t Length() const { return com::SysStringLen(m_str); }
    // Copies by length rather than up to a terminator, so embedded nulls survive; a null string
    // copies as null.
    com::BSTR Copy() const { return m_str ? com::SysAllocStringLen(m_str, Length()) : nullptr; }
    com::BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Attach(com::BSTR text) {
        Empty();
        m_str = text;
    }
    void Empty() { com::SysFreeString(std::exchange(m_str, nullptr)); }

    com::BSTR m_str = nullptr;
};

} // namespace zv::dshow
