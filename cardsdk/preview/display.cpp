/*
 * Owns the process-wide DirectDraw objects behind one singleton. Init builds the device, the
 * primary surface and the clipper, and publishes them only when every step has succeeded. mutex_
 * guards those three objects, and exclusiveLock_ guards the exclusive surface and its buffers.
 * Init and Release take exclusiveLock_ before mutex_.
 */
#include "preview/display.h"

namespace cadrivo {

using namespace zv::ddraw;

Display& TheDisplay() {
    static Display display;
    return display;
}

// Each step short-circuits. On failure the locals go out of scope and the members stay empty from
// the Release call above.
bool Display::Init(zv::gdi::HWND window, std::uint32_t standard) {
    Release();
    std::shared_ptr<DirectDraw> dd;
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Clipper> clipper;
    if (DirectDrawCreateEx(&dd) != DD_OK || dd->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK ||
        dd->CreatePrimarySurface(&primary) != DD_OK || dd->CreateClipper(&clipper) != DD_OK ||
        clipper->SetHWnd(window) != DD_OK || primary->SetClipper(clipper) != DD_OK) {
        return false;
    }
    SurfaceDesc desc;
    // The primary surface is locked once and unlocked at once, as a probe that it is usable.
    if (primary->Lock(&desc, DDLOCK_WAIT) != DD_OK) {
        return false;
    }
    primary->Unlock();
    {
        std::lock_guard lock(mutex_);
        directDraw_ = dd;
        primary_ = primary;
        clipper_ = clipper;
    }
    {
        std::lock_guard lock(exclusiveLock_);
        // Standard 1 gives 480 lines and anything else 560. Each weave buffer gets two extra lines
        // of kExclusiveStride bytes.
        exclusive_.height = standard == 1 ? 480 : 560;
        for (auto& buffer : exclusive_.buffers) {
            buffer.assign(kExclusiveStride * std::size_t(exclusive_.height + 2), 0);
        }
        exclusive_.current = 0;
        EnsureExclusiveSurface();
    }
    SetScreenSaverActive(false);
    return true;
}

void Display::Release() {
    {
        std::lock_guard lock(exclusiveLock_);
        exclusive_ = Exclusive{};
    }
    std::lock_guard lock(mutex_);
    if (directDraw_) {
        SetScreenSaverActive(true);
    }
    clipper_.reset();
    primary_.reset();
    directDraw_.reset();
}

// Fails for a non-positive size or when Init has not succeeded.
std::shared_ptr<Surface> Display::CreateSurface(int width, int height) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Surface> surface;
    if (!directDraw_ || width <= 0 || height <= 0 ||
        directDraw_->CreateOffscreenSurface(std::uint32_t(width), std::uint32_t(height), kFourCCYuy2,
                                            &surface) != DD_OK) {
        return nullptr;
    }
    return surface;
}

// The caller must hold ExclusiveLock(). CreateSurface then takes mutex_ inside it.
bool Display::EnsureExclusiveSurface() {
    if (!exclusive_.surface) {
        exclusive_.surface = CreateSurface(kExclusiveWidth, exclusive_.height);
    }
    return exclusive_.surface != nullptr;
}

// Copies primary_ under the lock and blits outside it, so the shared_ptr keeps the surface alive
// if Release runs meanwhile.
HRESULT Display::Blit(const RECT& destination, Surface& source, const RECT& sourceRect) {
    std::shared_ptr<Surface> primary;
    {
        std::lock_guard lock(mutex_);
        primary = primary_;
    }
    if (!primary) {
        return DDERR_GENERIC;
    }
    const HRESULT result = primary->Blt(&destination, &source, &sourceRect, DDBLT_WAIT);
    // The restore happens, but DDERR_SURFACELOST is still returned, so the caller sees the frame
    // was not shown.
    if (result == DDERR_SURFACELOST) {
        primary->Restore();
    }
    return result;
}

void Display::RestorePrimary() {
    std::lock_guard lock(mutex_);
    if (primary_) {
        primary_->Restore();
    }
}

// mutex_ stays held for the whole wait, so CreateSurface, Blit's copy and Release wait behind it.
void Display::WaitForVerticalBlank() {
    std::lock_guard lock(mutex_);
    if (directDraw_) {
        directDraw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
    }
}

} // namespace cadrivo
