// Window handles: each window has a client rectangle and an RGB32 surface that drawing goes to
// and tests can read. A child window lies at a place in its parent's client area.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::gdi {

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct WindowObject;
using HWND = WindowObject*;

// A window whose client area is width x height, filled with black.
HWND CreateWindowHandle(int width, int height);
void DestroyWindowHandle(HWND window);
bool IsWindow(HWND window);
// False for an unknown handle.
bool GetClientRect(HWND window, RECT* rect);
bool SetClientSize(HWND window, int width, int height);

// Pixels 0x00RRGGBB, rows top-down.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// A copy of the client area; empty for an unknown handle.
Surface ReadSurface(HWND window);
// Scales the picture (rows top-down) into the rectangle of the client area, clipped to it.
bool StretchPicture(HWND window, const RECT& target, const Surface& picture);

} // namespace zv::gdi
