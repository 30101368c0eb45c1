// Enumerators over a snapshot taken when they are made.
#pragma once

#include "com/object.h"
#include "dshow/interfaces.h"
#include "dshow/media_type.h"

#include <vector>

namespace zv::dshow {

// Interface is IEnumPins, IEnumFilters or IEnumMoniker; Item the interface it hands out.
template <class Interface, class Item>
class InterfaceSnapshot final : public ComObject<Interface> {
public:
    static ComPtr<Interface> make(std::vector<ComPtr<Item>> items, const IID& iid) {
        return adopt<Interface>(new InterfaceSnapshot(std::move(items), iid));
    }
    HRESULT Next(ULONG count, Item** items, ULONG* fetched) noexcept override {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        for (; given < count && next_ < items_.size(); ++given, ++next_) {
            items[given] = items_[next_].get();
            items[given]->AddRef();
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) noexcept override {
        next_ += count;
        return next_ <= items_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() noexcept override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumOf<Item*>** copy) noexcept override {
        if (!copy)
            return E_POINTER;
        auto* clone = new InterfaceSnapshot(items_, iid_);
        clone->next_ = next_;
        *copy = clone;
        return S_OK;
    }

private:
    InterfaceSnapshot(std::vector<ComPtr<Item>> items, const IID& iid)
        : items_(std::move(items)), iid_(iid) {}
    void* interfaceFor(const IID& iid) override {
        return iid == iid_ ? static_cast<Interface*>(this) : nullptr;
    }

    std::vector<ComPtr<Item>> items_;
    std::size_t next_ = 0;
    IID iid_;
};

// Media types handed out in task memory (DeleteMediaType).
class MediaTypeSnapshot final : public ComObject<IEnumMediaTypes> {
public:
    static ComPtr<IEnumMediaTypes> make(std::vector<CMediaType> types) {
        return adopt<IEnumMediaTypes>(new MediaTypeSnapshot(std::move(types)));
    }
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) noexcept override {
        if (!types || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        for (; given < count && next_ < types_.size(); ++given, ++next_) {
            types[given] = CreateMediaType(&types_[next_]);
            if (!types[given])
                break;
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) noexcept override {
        next_ += count;
        return next_ <= types_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() noexcept override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumOf<AM_MEDIA_TYPE*>** copy) noexcept override {
        if (!copy)
            return E_POINTER;
        auto* clone = new MediaTypeSnapshot(types_);
        clone->next_ = next_;
        *copy = clone;
        return S_OK;
    }

private:
    explicit MediaTypeSnapshot(std::vector<CMediaType> types) : types_(std::move(types)) {}
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IEnumMediaTypes ? static_cast<IEnumMediaTypes*>(this) : nullptr;
    }

    std::vector<CMediaType> types_;
    std::size_t next_ = 0;
};

} // namespace zv::dshow
