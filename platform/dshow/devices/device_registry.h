// The devices and codecs the system device enumerator lists, by category. Each has a friendly
// name, a display name ("@device:zv:{category}\<id>") that MkParseDisplayName turns back into its
// moniker, and a maker of its filter. Tests replace the list and can make enumeration fail.
#pragma once

#include "com/moniker.h"
#include "dshow/interfaces.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zv::dshow {

struct DeviceEntry {
    GUID category;
    std::u16string id; // unique within its category
    std::u16string friendlyName;
    // Makes the device's filter and answers the query (its error when the device cannot be opened).
    std::function<HRESULT(const IID& iid, void** object)> create;
};

class DeviceRegistry {
public:
    static DeviceRegistry& instance();

    void setDevices(std::vector<DeviceEntry> devices);
    void addDevice(DeviceEntry device);
    std::vector<DeviceEntry> devices(const GUID& category) const;
    // Every CreateClassEnumerator call fails with this result while it is a failure.
    void setEnumeratorResult(HRESULT result);
    HRESULT enumeratorResult() const;

    static std::u16string displayName(const DeviceEntry& device);
    // The moniker of a device: binds to its filter and to a property bag with "FriendlyName".
    static ComPtr<IMoniker> monikerOf(const DeviceEntry& device);

private:
    mutable std::mutex mutex_;
    std::vector<DeviceEntry> devices_;
    HRESULT enumeratorResult_ = S_OK;
};

// CLSID_SystemDeviceEnum for CoCreateInstance, and the parser of device display names.
void registerDeviceClasses();

} // namespace zv::dshow
