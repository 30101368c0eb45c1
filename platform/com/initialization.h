// Entering and leaving the component library on a thread. Each thread counts its entries: the
// first succeeds with S_OK, later ones with S_FALSE, and each needs its own CoUninitialize.
#pragma once

#include "com/hresult.h"

#include <cstdint>

namespace zv::com {

constexpr std::uint32_t COINIT_MULTITHREADED = 0x0;
constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;

HRESULT CoInitializeEx(void* reserved, std::uint32_t mode);
void CoUninitialize();
// Entries the calling thread has not left yet.
int comEntriesOnThread();

} // namespace zv::com
