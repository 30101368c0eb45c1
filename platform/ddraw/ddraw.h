// DirectDraw 7 as the capture SDK uses it, over a virtual desktop: an RGB32 primary surface whose
// blits are clipped to a window's client area, offscreen YUY2 surfaces (rows padded beyond
// width × 2), lock and unlock, and blits that convert and scale. Surfaces can be lost (a test
// loses them all at once) and report it until restored.
#pragma once

#include "gdi/window.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace zv::ddraw {

using HRESULT = std::int32_t;
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2);
inline constexpr HRESULT DDERR_NOCLIPLIST = static_cast<HRESULT>(0x887600CD);

inline constexpr std::uint32_t DDSCL_NORMAL = 0x8;
inline constexpr std::uint32_t DDLOCK_WAIT = 0x1;
inline constexpr std::uint32_t DDBLT_WAIT = 0x01000000;
inline constexpr std::uint32_t DDWAITVB_BLOCKBEGIN = 0x1;

inline constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
inline constexpr std::uint32_t kFourCCYuy2 = MakeFourCC('Y', 'U', 'Y', '2');

using gdi::RECT;

// What a lock gives: the memory and the format (fourCC 0 for RGB).
struct SurfaceDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t pitch = 0;
    void* surface = nullptr;
    std::uint32_t fourCC = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
};

class Clipper {
public:
    HRESULT SetHWnd(gdi::HWND window);
    gdi::HWND Window() const;

private:
    mutable std::mutex mutex_;
    gdi::HWND window_ = nullptr;
};

class Surface {
public:
    Surface(bool primary, std::uint32_t width, std::uint32_t height);
    HRESULT Lock(SurfaceDesc* desc, std::uint32_t flags);
    HRESULT Unlock();
    // Copies the source rectangle (null: the whole source) into the destination rectangle (null:
    // the whole surface), scaling and converting YUY2 to RGB32; a primary clips to its clipper's
    // window (a clipper without one clips to the desktop).
    HRESULT Blt(const RECT* destination, Surface* source, const RECT* sourceRect, std::uint32_t flags);
    HRESULT SetClipper(std::shared_ptr<Clipper> clipper);
    HRESULT Restore();
    bool IsLost() const;
    void MarkLost();

private:
    friend class DirectDraw;
    bool primary_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::int32_t pitch_;
    std::vector<std::uint8_t> memory_; // offscreen only; the primary is the desktop
    mutable std::mutex mutex_;
    bool lost_ = false;
    std::shared_ptr<Clipper> clipper_;
};

class DirectDraw {
public:
    HRESULT SetCooperativeLevel(gdi::HWND window, std::uint32_t flags);
    // The primary surface is the desktop.
    HRESULT CreatePrimarySurface(std::shared_ptr<Surface>* surface);
    HRESULT CreateOffscreenSurface(std::uint32_t width, std::uint32_t height, std::uint32_t fourCC,
                                   std::shared_ptr<Surface>* surface);
    HRESULT CreateClipper(std::shared_ptr<Clipper>* clipper);
    // No vertical blank to wait for.
    HRESULT WaitForVerticalBlank(std::uint32_t flags) const;
};

// The default device; fails only when the desktop has no pixels.
HRESULT DirectDrawCreateEx(std::shared_ptr<DirectDraw>* directDraw);
// The screen saver has nothing to do here.
void SetScreenSaverActive(bool active);

// The virtual desktop: RGB32 (0x00RRGGBB), 1280 × 1024 unless ZV_DESKTOP_SIZE says "WxH".
void SetDesktopSize(int width, int height);
gdi::Surface ReadDesktop();
// A 32-bit BMP of the desktop.
bool SaveDesktop(const std::filesystem::path& file);
// Every surface made so far reports lost until it is restored (as after a display mode change).
void LoseAllSurfaces();

} // namespace zv::ddraw
