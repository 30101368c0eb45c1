/*
 * Keeps every live window in a map from handle to the object that owns its surface, all behind one
 * mutex. A handle is its object's address, so find tells a live handle from a destroyed or unknown
 * one. Each call fails or returns an empty result when find comes back null.
 */
#include "gdi/window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace zv::gdi {

struct WindowObject {
    Surface surface;
};

namespace {

std::mutex windowsMutex;
std::map<HWND, std::unique_ptr<WindowObject>> windows;

// The caller must hold windowsMutex.
WindowObject* find(HWND window) {
    const auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.get();
}

// Negative sizes become 0, and every resize clears the surface to black, so the old content is not
// kept.
void resize(Surface& surface, int width, int height) {
    surface.width = std::max(width, 0);
    surface.height = std::max(height, 0);
    surface.pixels.assign(static_cast<std::size_t>(surface.width) * surface.height, 0);
}

} // namespace

HWND CreateWindowHandle(int width, int height) {
    auto object = std::make_unique<WindowObject>();
    resize(object->surface, width, height);
    // The address is taken before the move; the object stays at that address inside the map, so
    // the handle stays valid.
    HWND handle = object.get();
    std::lock_guard lock(windowsMutex);
    windows.emplace(handle, std::move(object));
    return handle;
}

// Erasing frees the object, and an unknown handle is ignored.
void DestroyWindowHandle(HWND window) {
    std::lock_guard lock(windowsMutex);
    windows.erase(window);
}

bool IsWindow(HWND window) {
    std::lock_guard lock(windowsMutex);
    return find(window) != nullptr;
}

bool GetClientRect(HWND window, RECT* rect) {
    std::lock_guard lock(windowsMutex);
    const WindowObject* object = find(window);
    if (!object || !rect)
        return false;
    *rect = {0, 0, object->surface.width, object->surface.height};
    return true;
}

bool SetClientSize(HWND window, int width, int height) {
    std::lock_guard lock(windowsMutex);
    WindowObject* object = find(window);
    if (!object)
        return false;
    resize(object->surface, width, height);
    return true;
}

Surface ReadSurface(HWND window) {
    std::lock_guard lock(windowsMutex);
    const WindowObject* object = find(window);
    return object ? object->surface : Surface{};
}

bool StretchPicture(HWND window, const RECT& target, const Surface& picture) {
    std::lock_guard lock(windowsMutex);
    WindowObject* object = find(window);
    if (!object)
        return false;
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    // An empty target or empty picture draws nothing but still counts as success.
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0)
        return true;
    Surface& surface = object->surface;
    // Only the part of the target that lies inside the client area is visited.
    const int top = std::max(target.top, 0), bottom = std::min(target.bottom, surface.height);
    const int left = std::max(target.left, 0), right = std::min(target.right, surface.width);
    for (int y = top; y < bottom; ++y) {
        // Nearest neighbour: the offset into the target scales to the picture proportionally, with
        // a 64-bit product so large sizes do not overflow. A target 4 high over a 2-row picture
        // maps offset 2 to row 2 * 2 / 4 = 1.
        const int sourceY =
            static_cast<int>(static_cast<long long>(y - target.top) * picture.height / height);
        for (int x = left; x < right; ++x) {
            const int sourceX =
                static_cast<int>(static_cast<long long>(x - target.left) * picture.width / width);
            surface.pixels[static_cast<std::size_t>(y) * surface.width + x] = picture.at(sourceX, sourceY);
        }
    }
    return true;
}

} // namespace zv::gdi
