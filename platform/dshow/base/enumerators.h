// Enumerators over a snapshot taken when they are made.
#pragma once

#include "com/object.h"
#include "dshow/interfaces.h"
#include "dshow/media_type.h"

#include <vector>

namespace zv::dshow {

// What an enumerator hands out for each kind of item kept: a reference, or a media type in task
// memory (DeleteMediaType).
template <class Item>
Item* handOut(const ComPtr<Item>& item) {
    return ComPtr<Item>(item).release();
}
inline AM_MEDIA_TYPE* handOut(const CMediaType& type) {
    return CreateMediaType(&type);
}

// Interface is IEnumPins, IEnumFilters, IEnumMoniker or IEnumMediaTypes; Stored what is kept.
template <class Interface, class Stored>
class Snapshot final : public ComObject<Interface> {
    using Item = decltype(handOut(std::declval<const Stored&>()));

public:
    static ComPtr<Interface> make(std::vector<Stored> items, const IID& iid) {
        return adopt<Interface>(new Snapshot(std::move(items), iid));
    }
    HRESULT Next(ULONG count, Item* items, ULONG* fetched) noexcept override {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        for (; given < count && next_ < items_.size(); ++given, ++next_)
            if (!(items[given] = handOut(items_[next_])))
                break;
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
    HRESULT Clone(IEnumOf<Item>** copy) noexcept override {
        if (!copy)
            return E_POINTER;
        auto* clone = new Snapshot(items_, iid_);
        clone->next_ = next_;
        *copy = clone;
        return S_OK;
    }

private:
    Snapshot(std::vector<Stored> items, const IID& iid) : items_(std::move(items)), iid_(iid) {}
    void* interfaceFor(const IID& iid) override {
        return iid == iid_ ? static_cast<Interface*>(this) : nullptr;
    }

    std::vector<Stored> items_;
    std::size_t next_ = 0;
    IID iid_;
};

} // namespace zv::dshow
