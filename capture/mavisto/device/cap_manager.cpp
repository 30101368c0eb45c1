/*
 * Keeps the process's single manager and its device list: Initialize makes one CDSCapture per
 * enumerated video capture device, OpenDevice and CloseDevice set and clear each open flag, and
 * FindDevice maps a caller's opaque handle back to its device; the manager pointer and initialized
 * flag are shared file-level state.
 */
#include "device/cap_manager.h"

#include "device/streaming.h"
#include "graphs/dev_enum.h"

#include <atomic>
#include <new>

namespace mavisto {
namespace {

CDSCapManager* manager = nullptr;
int initialized = 0;

// Handles run 0x1010, 0x1020, 0x1030 and so on: the atomic counter is bumped before use, so none
// is null, and the counter outlives any one manager.
void* nextHandle() {
    static std::atomic<std::uintptr_t> counter{0};
    return reinterpret_cast<void*>(0x1000 + 0x10 * ++counter);
}

} // namespace

CDSCapture::CDSCapture(IBaseFilter* device) : capture(device), handle_(nextHandle()) {}

// Clearing the pointer only for the current manager lets the next GetCapManager make a fresh one
// after DeleteCapManager.
CDSCapManager::~CDSCapManager() {
    if (manager == this)
        manager = nullptr;
}

HRESULT CDSCapManager::Initialize(const char* nameFilter) {
    CDSDevEnum devices(CLSID_VideoInputDeviceCategory);
    while (devices.Next()) {
        // A device without a FriendlyName compares as an empty string, so it is skipped whenever a
        // filter is given.
        if (nameFilter && devices.GetProperty(u"FriendlyName").value_or("") != nameFilter)
            continue;
        CComPtr<IBaseFilter> filter;
        createDevice(devices.DisplayName(), IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        // A device object that cannot be allocated is left out instead of failing the enumeration.
        auto* device = new (std::nothrow) CDSCapture(filter);
        if (device)
            devices_.emplace_back(device);
    }
    if (devices_.empty())
        return E_FAIL;
    initialized = 1;
    return S_OK;
}

void CDSCapManager::Uninitialize() {
    for (auto& device : devices_)
        StopDeviceGraphs(*device);
    devices_.clear();
    initialized = 0;
}

CDSCapture* CDSCapManager::OpenDevice(unsigned index, int* error) {
    int status = 0;
    CDSCapture* device = nullptr;
    if (index >= devices_.size()) {
        status = -2;
    } else {
        device = devices_[index].get();
        status = device->open ? -3 : 0;
        device->open = 1;
    }
    if (error)
        *error = status;
    return device;
}

CDSCapture* CDSCapManager::FindDevice(const void* handle) const {
    if (!handle)
        return nullptr;
    for (const auto& device : devices_)
        if (device->Handle() == handle)
            return device.get();
    return nullptr;
}

void CDSCapManager::CloseDevice(const void* handle) {
    if (CDSCapture* device = FindDevice(handle))
        device->open = 0;
}

CDSCapManager* GetCapManager() {
    if (!manager)
        manager = new (std::nothrow) CDSCapManager;
    return manager;
}

void DeleteCapManager() {
    delete manager;
}

bool IsInitialized() {
    return initialized != 0;
}

} // namespace mavisto
