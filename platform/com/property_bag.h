// Named properties read as variants (a device's "FriendlyName"), and a bag held in memory.
#pragma once

#include "com/object.h"
#include "com/variant.h"

#include <map>
#include <mutex>
#include <string>

namespace zv::com {

constexpr IID IID_IPropertyBag = guidLiteral("{55272A00-42CB-11CE-8135-00AA004BB851}");

struct IPropertyBag : IUnknown {
    // value->vt names the type wanted (VT_EMPTY: the stored one); the caller clears the value.
    virtual HRESULT Read(const char16_t* name, VARIANT* value, IUnknown* errorLog) noexcept = 0;
    virtual HRESULT Write(const char16_t* name, VARIANT* value) noexcept = 0;

protected:
    ~IPropertyBag() = default;
};

// Text properties only; Read of a missing name gives E_INVALIDARG, of another type
// DISP_E_TYPEMISMATCH.
class MemoryPropertyBag final : public ComObject<IPropertyBag> {
public:
    static ComPtr<IPropertyBag> create(std::map<std::u16string, std::u16string> texts);

    HRESULT Read(const char16_t* name, VARIANT* value, IUnknown* errorLog) noexcept override;
    HRESULT Write(const char16_t* name, VARIANT* value) noexcept override;

private:
    explicit MemoryPropertyBag(std::map<std::u16string, std::u16string> texts) : texts_(std::move(texts)) {}
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr;
    }

    std::mutex mutex_;
    std::map<std::u16string, std::u16string> texts_;
};

} // namespace zv::com
