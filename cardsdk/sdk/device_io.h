#pragma once

#include "carddriver/card_driver.h"

#include <cstdint>

namespace cadrivo {

// Opens member `index` of an interface class; kInvalidDeviceHandle when there is none or it cannot be
// opened (error gets the reason).
carddriver::DeviceHandle OpenDeviceInterface(const carddriver::InterfaceClass& cls, unsigned index,
                                             std::uint32_t& error);
bool DeviceControl(carddriver::DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize);
void DeviceWrite(carddriver::DeviceHandle handle, const void* data, std::uint32_t size);
void CloseDevice(carddriver::DeviceHandle handle);

// The location query shared by both function kinds: bus, slot and the function number decoded from
// the chip word; false (bus and slot −1) when the query fails or the chip is not of the family.
bool QueryLocation(carddriver::DeviceHandle handle, std::uint32_t code, std::uint32_t firstDevice, int& bus,
                   int& slot, int& function);
inline int MakePciLocationKey(int bus, int slot, int function) {
    return bus * 1000 + slot * 10 + function;
}

} // namespace cadrivo
