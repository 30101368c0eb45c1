// The device objects of the process: one per video capture device, each with its four graphs.
#pragma once

#include "graphs/cap_graph.h"
#include "graphs/partner_graphs.h"

#include <array>
#include <memory>
#include <vector>

namespace mavisto {

class CDSCapture {
public:
    explicit CDSCapture(IBaseFilter* device);
    virtual ~CDSCapture() = default;
    CDSCapture(const CDSCapture&) = delete;
    CDSCapture& operator=(const CDSCapture&) = delete;

    // The opaque handle callers hold: never the same for two devices of the process.
    void* Handle() const { return handle_; }
    // Recording, sound and preview, in the order the device runs and stops them.
    std::array<CDSGraph*, 3> Partners() { return {&recording, &sound, &preview}; }

    CDSCapGraph capture;
    CDSDispGraph preview;
    CDSSoundGraph sound;
    CDSSaveGraph recording;
    int open = 0;
    // The partners a device pause froze, which the next device run lets forward again.
    std::vector<CDSGraph*> pausedWithDevice;

private:
    void* handle_;
};

class CDSCapManager {
public:
    CDSCapManager() = default;
    virtual ~CDSCapManager();
    CDSCapManager(const CDSCapManager&) = delete;
    CDSCapManager& operator=(const CDSCapManager&) = delete;

    // One device object per video capture device (named so, when nameFilter is given): 0 when at
    // least one exists afterwards, else E_FAIL. Throws CLibException.
    HRESULT Initialize(const char* nameFilter);
    // Stops and deletes every device object.
    void Uninitialize();
    std::size_t DeviceCount() const { return devices_.size(); }
    // error: 0, -2 index out of range (null returned), -3 already open (the device all the same).
    CDSCapture* OpenDevice(unsigned index, int* error);
    CDSCapture* FindDevice(const void* handle) const;
    void CloseDevice(const void* handle);

private:
    std::vector<std::unique_ptr<CDSCapture>> devices_;
};

// The manager, made on first use; null when it cannot be made.
CDSCapManager* GetCapManager();
// Deletes the manager; the next GetCapManager makes a fresh one.
void DeleteCapManager();
// Whether a successful Initialize made device objects.
bool IsInitialized();

} // namespace mavisto
