/*
 * Keeps one process-wide, mutex-guarded list of device entries and exposes it through COM.
 * SystemDeviceEnum turns the entries of a category into monikers, and the "@device" parser turns a
 * display name back into the moniker of the matching entry. Both build monikers with monikerOf
 * from copies of the entries, so later changes to the list do not reach monikers already made.
 */
#include "dshow/devices/device_registry.h"

#include "com/creation.h"
#include "com/property_bag.h"
#include "dshow/base/enumerators.h"

namespace zv::dshow {
namespace {

constexpr std::u16string_view prefix = u"@device:zv:";

// Widens each char to one UTF-16 unit, which suits only ASCII text such as a formatted GUID.
std::u16string utf16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(const GUID& category, IEnumMoniker** monikers, DWORD) noexcept override {
        if (!monikers)
            return E_POINTER;
        *monikers = nullptr;
        auto& registry = DeviceRegistry::instance();
        // A failure set by setEnumeratorResult is returned before any device is looked at.
        if (const HRESULT hr = registry.enumeratorResult(); FAILED(hr))
            return hr;
        std::vector<ComPtr<IMoniker>> list;
        for (const auto& device : registry.devices(category))
            list.push_back(DeviceRegistry::monikerOf(device));
        if (list.empty())
            return S_FALSE;
        *monikers =
            Snapshot<IEnumMoniker, ComPtr<IMoniker>>::make(std::move(list), IID_IEnumMoniker).release();
        return S_OK;
    }

private:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_ICreateDevEnum ? static_cast<ICreateDevEnum*>(this) : nullptr;
    }
};

} // namespace

DeviceRegistry& DeviceRegistry::instance() {
    static DeviceRegistry registry;
    return registry;
}

void DeviceRegistry::setDevices(std::vector<DeviceEntry> devices) {
    const std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

void DeviceRegistry::addDevice(DeviceEntry device) {
    const std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

std::vector<DeviceEntry> DeviceRegistry::devices(const GUID& category) const {
    const std::lock_guard lock(mutex_);
    std::vector<DeviceEntry> found;
    // Matching entries are copied, so callers can use them after the lock is released.
    for (const auto& device : devices_)
        if (device.category == category)
            found.push_back(device);
    return found;
}

void DeviceRegistry::setEnumeratorResult(HRESULT result) {
    const std::lock_guard lock(mutex_);
    enumeratorResult_ = result;
}

HRESULT DeviceRegistry::enumeratorResult() const {
    const std::lock_guard lock(mutex_);
    return enumeratorResult_;
}

std::u16string DeviceRegistry::displayName(const DeviceEntry& device) {
    // The parser below reverses this: the text between the prefix and the first backslash is read
    // as the category, and the rest as the id.
    return std::u16string(prefix) + utf16(formatGuid(device.category)) + u"\\" + device.id;
}

ComPtr<IMoniker> DeviceRegistry::monikerOf(const DeviceEntry& device) {
    // Copies of the create function and friendly name are captured, so the moniker does not depend
    // on the entry outliving it; an entry with no create function binds with E_FAIL.
    auto create = device.create;
    const std::u16string name = device.friendlyName;
    return makeMoniker(
        displayName(device),
        [create](const IID& iid, void** object) { return create ? create(iid, object) : E_FAIL; },
        [name](const IID& iid, void** object) {
            // A fresh property bag holding only FriendlyName is made on each bind.
            return MemoryPropertyBag::create({{u"FriendlyName", name}})->QueryInterface(iid, object);
        });
}

void registerDeviceClasses() {
    registerInProcessClass(CLSID_SystemDeviceEnum, [](IUnknown* outer, const IID& iid, void** object) {
        // The enumerator cannot be aggregated.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return adopt<ICreateDevEnum>(new SystemDeviceEnum)->QueryInterface(iid, object);
    });
    registerMonikerParser(u"@device", [](std::u16string_view name, IMoniker** moniker) {
        auto& registry = DeviceRegistry::instance();
        const auto separator = name.find(u'\\');
        if (!name.starts_with(prefix) || separator == std::u16string_view::npos)
            return MK_E_SYNTAX;
        std::string categoryText;
        for (const char16_t c : name.substr(prefix.size(), separator - prefix.size()))
            categoryText.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        const auto category = parseGuid(categoryText);
        if (!category)
            return MK_E_SYNTAX;
        for (const auto& device : registry.devices(*category))
            if (device.id == name.substr(separator + 1)) {
                *moniker = DeviceRegistry::monikerOf(device).release();
                return S_OK;
            }
        // A well-formed name whose category has no entry with that id, for instance after the list
        // was replaced, gets MK_E_NOOBJECT.
        return MK_E_NOOBJECT;
    });
}

} // namespace zv::dshow
