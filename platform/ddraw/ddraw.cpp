/*
 * Emulates a DirectDraw device over one process-wide virtual desktop of 0x00RRGGBB pixels. The
 * primary surface has no memory of its own: a lock hands out the desktop buffer. Offscreen
 * surfaces own padded YUY2 rows. Surface::Blt is the only path from an offscreen surface to the
 * desktop; it converts YUY2 to RGB with nearest-neighbour scaling and clips to the screen, and
 * also to the window's client area when the clipper has a window. Each created surface is recorded
 * weakly in the desktop so LoseAllSurfaces can flag the live ones; ReadDesktop and SaveDesktop
 * copy the buffer under the desktop mutex.
 */
#include "ddraw/ddraw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zv::ddraw {

namespace {

// Shared state behind every surface; the mutex guards the size, the pixels and the surface list
// once construction is done.
struct Desktop {
    std::mutex mutex;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Weak pointers, so the list never keeps a released surface alive; expired entries are pruned
    // only when an offscreen surface is created.
    std::vector<std::weak_ptr<Surface>> surfaces;

    Desktop() {
        int w = 1280, h = 1024;
        if (const char* size = std::getenv("ZV_DESKTOP_SIZE")) {
            // On text that does not parse the defaults stay; "800" sets only the width, because
            // the missing 'x' stops the scan and the height keeps 1024.
            std::sscanf(size, "%dx%d", &w, &h);
        }
        Resize(w, h);
    }
    void Resize(int w, int h) {
        // Negative sizes become zero, which leaves pixels empty and makes DirectDrawCreateEx fail.
        width = std::max(w, 0);
        height = std::max(h, 0);
        // assign zeroes every pixel, so any resize also clears the desktop to black; both sides
        // are widened to size_t before multiplying.
        pixels.assign(std::size_t(width) * std::size_t(height), 0);
    }
};

Desktop& TheDesktop() {
    // Built on first use; C++ initialises it once even when several threads reach it together.
    static Desktop desktop;
    return desktop;
}

// Example: width 20 needs 40 bytes, rounded up to 64, plus 64, giving pitch 128.
std::int32_t AlignedPitch(std::uint32_t width) {
    // A row is padded to 64 bytes and one more block, so a copy at width × 2 shows.
    return static_cast<std::int32_t>(((width * 2 + 63) / 64) * 64 + 64);
}

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// BT.601, studio range.
std::uint32_t Yuy2Pixel(const std::uint8_t* row, int x) {
    // YUY2 packs two pixels in four bytes as Y0 U Y1 V; clearing the low bit of x finds the pair,
    // and x & 1 picks Y0 at offset 0 or Y1 at offset 2, while both pixels share U and V.
    const std::uint8_t* pair = row + (x & ~1) * 2;
    const int y = 298 * (pair[(x & 1) * 2] - 16);
    const int u = pair[1] - 128;
    const int v = pair[3] - 128;
    // Coefficients are fixed point scaled by 256, and +128 rounds before the shift. White (Y 235,
    // U = V = 128): y = 298 × 219 = 65262, r = (65262 + 128) >> 8 = 255, and g and b give the
    // same.
    const int r = (y + 409 * v + 128) >> 8;
    const int g = (y - 100 * u - 208 * v + 128) >> 8;
    const int b = (y + 516 * u + 128) >> 8;
    // Saturated colours overshoot, so each channel is clamped: a blue of -1 becomes 0.
    return std::uint32_t(Clamp(r)) << 16 | std::uint32_t(Clamp(g)) << 8 | Clamp(b);
}

bool Empty(const RECT& r) {
    // Right and bottom are exclusive, so a zero width or height counts as empty.
    return r.left >= r.right || r.top >= r.bottom;
}

// Rectangles that do not overlap give an inverted result, which Empty reports as empty.
RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

} // namespace

HRESULT Clipper::SetHWnd(gdi::HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
    return DD_OK;
}

gdi::HWND Clipper::Window() const {
    std::lock_guard lock(mutex_);
    return window_;
}

Surface::Surface(bool primary, std::uint32_t width, std::uint32_t height)
    : primary_(primary), width_(width), height_(height),
      pitch_(primary ? std::int32_t(width * 4) : AlignedPitch(width)) {
    // Only offscreen surfaces allocate: pitch × height zeroed bytes. The primary's pitch is four
    // bytes per pixel over the desktop.
    if (!primary) {
        memory_.assign(std::size_t(pitch_) * height_, 0);
    }
}

HRESULT Surface::Lock(SurfaceDesc* desc, std::uint32_t) {
    if (desc == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    std::lock_guard lock(mutex_);
    // The lost flag is read under the surface's own mutex; the flags argument is ignored.
    if (lost_) {
        return DDERR_SURFACELOST;
    }
    *desc = {};
    desc->width = width_;
    desc->height = height_;
    desc->pitch = pitch_;
    // desc was cleared first, so a primary reports fourCC 0 (RGB) and an offscreen surface reports
    // zero colour masks.
    if (primary_) {
        desc->surface = TheDesktop().pixels.data();
        desc->bitCount = 32;
        desc->redMask = 0xFF0000;
        desc->greenMask = 0xFF00;
        desc->blueMask = 0xFF;
    } else {
        desc->surface = memory_.data();
        desc->fourCC = kFourCCYuy2;
        desc->bitCount = 16;
    }
    return DD_OK;
}

HRESULT Surface::Unlock() {
    // Lock keeps no lock held afterwards, so there is nothing to release.
    return DD_OK;
}

HRESULT Surface::SetClipper(std::shared_ptr<Clipper> clipper) {
    std::lock_guard lock(mutex_);
    clipper_ = std::move(clipper);
    return DD_OK;
}

HRESULT Surface::Restore() {
    std::lock_guard lock(mutex_);
    lost_ = false;
    return DD_OK;
}

bool Surface::IsLost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

void Surface::MarkLost() {
    std::lock_guard lock(mutex_);
    lost_ = true;
}

HRESULT Surface::Blt(const RECT* destination, Surface* source, const RECT* sourceRect, std::uint32_t) {
    // Only offscreen-to-primary copies are accepted; the flags argument is ignored.
    if (source == nullptr || !primary_ || source->primary_) {
        return DDERR_INVALIDPARAMS;
    }
    // Both surfaces must be restored: a lost source fails the blit even when the primary is fine.
    if (IsLost() || source->IsLost()) {
        return DDERR_SURFACELOST;
    }
    const RECT whole{0, 0, std::int32_t(source->width_), std::int32_t(source->height_)};
    // A source rectangle partly outside the source is cut to it; one wholly outside becomes empty
    // and is rejected below.
    const RECT from = sourceRect ? Intersect(*sourceRect, whole) : whole;
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    const RECT screen{0, 0, desktop.width, desktop.height};
    const RECT to = destination ? *destination : screen;
    // Empty rectangles are an error, while a valid rectangle that clipping hides completely
    // returns DD_OK below.
    if (Empty(from) || Empty(to)) {
        return DDERR_INVALIDPARAMS;
    }
    RECT clip = screen;
    std::shared_ptr<Clipper> clipper;
    {
        // The clipper pointer is copied under the surface mutex; the copy keeps the clipper alive
        // while it is used.
        std::lock_guard own(mutex_);
        clipper = clipper_;
    }
    // A clipper with no window leaves clip as the whole screen; a window whose client rectangle
    // cannot be read gives DDERR_NOCLIPLIST.
    if (clipper && clipper->Window() != nullptr) {
        RECT client{};
        if (!gdi::GetClientRect(clipper->Window(), &client)) {
            return DDERR_NOCLIPLIST;
        }
        clip = Intersect(clip, client); // the window lies at the desktop's origin
    }
    // clip starts as the screen, so visible always lies inside the desktop buffer.
    const RECT visible = Intersect(to, clip);
    if (Empty(visible)) {
        return DD_OK;
    }
    // The desktop mutex is already held; the source mutex is taken after it for the row reads.
    std::lock_guard sourceLock(source->mutex_);
    const long long toW = to.right - to.left, toH = to.bottom - to.top;
    const long long fromW = from.right - from.left, fromH = from.bottom - from.top;
    for (int y = visible.top; y < visible.bottom; ++y) {
        // Nearest-neighbour mapping by integer division from each rectangle's origin. With to
        // {30,20,50,40} and an 8 × 4 source, y 29 reads row 9 × 4 / 20 = 1, and x 39 reads column
        // 9 × 8 / 20 = 3.
        const long long sy = from.top + (y - to.top) * fromH / toH;
        const std::uint8_t* row = source->memory_.data() + sy * source->pitch_;
        // Desktop rows are unpadded, so the stride is the desktop width.
        std::uint32_t* out = desktop.pixels.data() + std::size_t(y) * std::size_t(desktop.width);
        for (int x = visible.left; x < visible.right; ++x) {
            out[x] = Yuy2Pixel(row, int(from.left + (x - to.left) * fromW / toW));
        }
    }
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(gdi::HWND, std::uint32_t) {
    return DD_OK;
}

HRESULT DirectDraw::CreatePrimarySurface(std::shared_ptr<Surface>* surface) {
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    *surface = std::make_shared<Surface>(true, desktop.width, desktop.height);
    desktop.surfaces.push_back(*surface);
    return DD_OK;
}

HRESULT DirectDraw::CreateOffscreenSurface(std::uint32_t width, std::uint32_t height, std::uint32_t fourCC,
                                           std::shared_ptr<Surface>* surface) {
    // Only YUY2 is accepted, and the width must be even because YUY2 stores pixels in pairs; each
    // side is capped at 4096.
    if (surface == nullptr || fourCC != kFourCCYuy2 || width == 0 || height == 0 || width % 2 != 0 ||
        width > 4096 || height > 4096) {
        return DDERR_INVALIDPARAMS;
    }
    *surface = std::make_shared<Surface>(false, width, height);
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    std::erase_if(desktop.surfaces, [](const auto& s) { return s.expired(); });
    desktop.surfaces.push_back(*surface);
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(std::shared_ptr<Clipper>* clipper) {
    *clipper = std::make_shared<Clipper>();
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(std::uint32_t) const {
    return DD_OK;
}

HRESULT DirectDrawCreateEx(std::shared_ptr<DirectDraw>* directDraw) {
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    // Empty exactly when the desktop width or height is zero.
    if (desktop.pixels.empty()) {
        return DDERR_GENERIC;
    }
    *directDraw = std::make_shared<DirectDraw>();
    return DD_OK;
}

void SetScreenSaverActive(bool) {}

void SetDesktopSize(int width, int height) {
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    desktop.Resize(width, height);
}

gdi::Surface ReadDesktop() {
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    gdi::Surface copy;
    copy.width = desktop.width;
    copy.height = desktop.height;
    // Callers get a copy they can read without the lock.
    copy.pixels = desktop.pixels;
    return copy;
}

bool SaveDesktop(const std::filesystem::path& file) {
    const gdi::Surface image = ReadDesktop();
    // For a 64 × 48 desktop this is 3072 pixels × 4 = 12288 bytes.
    const std::uint32_t size = std::uint32_t(image.pixels.size() * 4);
    std::uint8_t header[54] = {'B', 'M'};
    // Copies in host byte order, which matches BMP's little-endian fields on little-endian
    // machines; 0x00RRGGBB then lands as B, G, R, 0, the order 32-bit BMP uses.
    auto put32 = [&](int at, std::uint32_t v) {
        std::memcpy(header + at, &v, 4);
    };
    // A 14-byte file header plus a 40-byte info header make 54. The fields are: offset 2 file
    // size, 10 data offset, 14 info size, 18 width, 22 height, 26 planes, 28 bit count, 34 image
    // size. Compression stays 0, meaning uncompressed.
    put32(2, 54 + size);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(image.width));
    put32(22, std::uint32_t(-image.height)); // rows top-down
    header[26] = 1;
    header[28] = 32;
    put32(34, size);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(image.pixels.data()), size);
    // False if the file could not be opened or a write failed.
    return bool(out);
}

void LoseAllSurfaces() {
    // Owning pointers keep each surface alive until it is marked, and the desktop mutex is
    // released before each surface's mutex is taken.
    std::vector<std::shared_ptr<Surface>> alive;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard lock(desktop.mutex);
        for (const auto& weak : desktop.surfaces) {
            if (auto s = weak.lock()) {
                alive.push_back(std::move(s));
            }
        }
    }
    for (const auto& s : alive) {
        s->MarkLost();
    }
}

} // namespace zv::ddraw
