// Posted window messages: each window handle has a queue that its host reads.
#pragma once

#include "gdi/window.h"

#include <cstdint>

namespace zv::gdi {

inline constexpr std::uint32_t WM_USER = 0x400;

struct MSG {
    HWND window = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Queues the message for the window; false for an unknown handle.
bool PostMessage(HWND window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// The oldest message of the window, taken from its queue when remove is set; false when none.
bool PeekMessage(MSG* msg, HWND window, bool remove);

} // namespace zv::gdi
