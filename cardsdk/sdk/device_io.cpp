/*
 * Thin wrappers over the card driver that hide its enumeration, result counts and error codes.
 * Most callers get only a handle or a success flag. QueryLocation turns a location control reply
 * into a bus, slot and function number.
 */
#include "sdk/device_io.h"

#include <string>

namespace cadrivo {

using namespace carddriver;

DeviceHandle OpenDeviceInterface(const InterfaceClass& cls, unsigned index, std::uint32_t& error) {
    // The error stays kErrorInvalidParameter only if enumeration throws nothing and still fails to
    // set it. A missing member reports kErrorNoMoreItems, and a found member starts from 0 before
    // Open sets its own error.
    error = kErrorInvalidParameter;
    std::string path;
    if (!Driver().EnumerateInterface(cls, index, path)) {
        error = kErrorNoMoreItems;
        return kInvalidDeviceHandle;
    }
    error = 0;
    return Driver().Open(path, error);
}

bool DeviceControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize) {
    std::uint32_t returned = 0;
    std::uint32_t error = 0;
    // The byte count and driver error are discarded; callers see only success or failure.
    return Driver().Control(handle, code, in, inSize, out, outSize, returned, error);
}

void DeviceWrite(DeviceHandle handle, const void* data, std::uint32_t size) {
    std::uint32_t written = 0;
    // The written count is ignored, so a short or failed write goes unnoticed.
    Driver().Write(handle, data, size, written);
}

void CloseDevice(DeviceHandle handle) {
    if (handle != kInvalidDeviceHandle) {
        Driver().Close(handle);
    }
}

bool QueryLocation(DeviceHandle handle, std::uint32_t code, std::uint32_t firstDevice, int& bus, int& slot,
                   int& function) {
    std::uint32_t answer[4] = {};
    // Bus and slot are −1 on every failure, while function is set only on success.
    bus = -1;
    slot = -1;
    if (!DeviceControl(handle, code, nullptr, 0, answer, sizeof answer)) {
        return false;
    }
    for (std::uint32_t fn = 0; fn < 4; ++fn) {
        // answer[2] is matched against the chip words of four consecutive device ids. A match at
        // firstDevice + 2 gives function 2.
        if (answer[2] == ChipWord(firstDevice + fn)) {
            bus = static_cast<int>(answer[0]);
            slot = static_cast<int>(answer[1]);
            function = static_cast<int>(fn);
            return true;
        }
    }
    return false;
}

} // namespace cadrivo
