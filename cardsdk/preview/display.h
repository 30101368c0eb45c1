#pragma once

#include "ddraw/ddraw.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace cadrivo {

// The process's DirectDraw objects: the primary surface clipped to the preview window, and the
// exclusive path's surface and its two weave buffers, which one channel at a time uses.
class Display {
public:
    static constexpr int kExclusiveWidth = 640;
    static constexpr std::size_t kExclusiveStride = 1280;

    // False when DirectDraw cannot be set up (what was made is released).
    bool Init(zv::gdi::HWND window, std::uint32_t standard);
    void Release();

    // A YUY2 offscreen surface; null when there is no DirectDraw or it cannot be made.
    std::shared_ptr<zv::ddraw::Surface> CreateSurface(int width, int height);
    // Blits into the primary surface; a lost one is restored and the loss reported.
    zv::ddraw::HRESULT Blit(const zv::ddraw::RECT& destination, zv::ddraw::Surface& source,
                            const zv::ddraw::RECT& sourceRect);
    void WaitForVerticalBlank();
    // After a surface was found lost.
    void RestorePrimary();

    // The exclusive path, under its lock.
    struct Exclusive {
        std::shared_ptr<zv::ddraw::Surface> surface;
        std::array<std::vector<std::uint8_t>, 2> buffers;
        int current = 0;
        int height = 0;
    };
    std::mutex& ExclusiveLock() { return exclusiveLock_; }
    Exclusive& ExclusiveState() { return exclusive_; }
    // (Re)creates the exclusive surface when there is none; false when it cannot.
    bool EnsureExclusiveSurface();

private:
    std::mutex mutex_;
    std::shared_ptr<zv::ddraw::DirectDraw> directDraw_;
    std::shared_ptr<zv::ddraw::Surface> primary_;
    std::shared_ptr<zv::ddraw::Clipper> clipper_;
    std::mutex exclusiveLock_;
    Exclusive exclusive_;
};

Display& TheDisplay();

} // namespace cadrivo
