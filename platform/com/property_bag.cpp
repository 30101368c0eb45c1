/*
 * Implements the in-memory bag. Read copies a stored text into a new BSTR, and Write replaces the
 * text under a name; both work under the bag's mutex.
 */
#include "com/property_bag.h"

#include <utility>

namespace zv::com {

ComPtr<IPropertyBag> MemoryPropertyBag::create(std::map<std::u16string, std::u16string> texts) {
    return adopt<IPropertyBag>(new MemoryPropertyBag(std::move(texts)));
}

HRESULT MemoryPropertyBag::Read(const char16_t* name, VARIANT* value, IUnknown*) noexcept {
    if (!name || !value)
        return E_POINTER;
    // A failed read leaves an empty value, so clearing it is always safe.
    const VARTYPE wanted = std::exchange(value->vt, VT_EMPTY);
    // VT_EMPTY asks for the stored type, which here is always text.
    if (wanted != VT_EMPTY && wanted != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    const std::lock_guard lock(mutex_);
    const auto found = texts_.find(name);
    if (found == texts_.end())
        return E_INVALIDARG;
    const auto& text = found->second;
    // A length-counted copy, so embedded null characters are kept.
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (!value->bstrVal)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
}

HRESULT MemoryPropertyBag::Write(const char16_t* name, VARIANT* value) noexcept {
    if (!name || !value)
        return E_POINTER;
    if (value->vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    const std::lock_guard lock(mutex_);
    // The BSTR is copied, and the caller keeps it. A null BSTR is stored as empty text because its
    // length counts as 0.
    texts_[name] = std::u16string(value->bstrVal ? value->bstrVal : u"", SysStringLen(value->bstrVal));
    return S_OK;
}

} // namespace zv::com
