/*
 * Turns each incoming video sample into a top-down RGB32 picture and draws it into a rectangle of
 * an owner window, through the IVideoWindow settings kept on the filter. CheckMediaType limits
 * connections to YUY2, RGB24 and RGB32 video, and SetMediaType stores the type. DoRenderSample
 * then converts each buffer with pictureOf, keeps the result as the last frame and paints it.
 * Every window setting and the frame share one mutex. Painting happens only under that mutex, and
 * only once an owner is set, the window is visible and a frame exists.
 */
#include "dshow/renderers/video_renderer.h"

#include <algorithm>

namespace zv::dshow {

// Returns an empty surface on any refusal. Callers such as DoRenderSample treat empty pixels as
// "nothing to show".
gdi::Surface pictureOf(const AM_MEDIA_TYPE& type, const BYTE* data, LONG length) {
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    if (!header || !data)
        return {};
    const int width = header->biWidth;
    // A negative biHeight marks top-down RGB rows. The magnitude is the row count either way.
    const int height = std::abs(header->biHeight);
    const bool yuy2 = type.subtype == MEDIASUBTYPE_YUY2;
    const int bytesPerPixel = yuy2                                 ? 2
                              : type.subtype == MEDIASUBTYPE_RGB24 ? 3
                              : type.subtype == MEDIASUBTYPE_RGB32 ? 4
                                                                   : 0;
    if (!bytesPerPixel)
        return {};
    // RGB rows are padded to a multiple of 4 bytes, while YUY2 rows are not. For example, RGB24 at
    // width 3 gives 9 bytes, and (9 + 3) & ~3 makes a 12-byte stride.
    const LONG stride = yuy2 ? width * 2 : (width * bytesPerPixel + 3) & ~3;
    // The buffer must hold every row at the full stride. A short buffer yields an empty picture
    // rather than a partial one.
    if (length < stride * height)
        return {};
    gdi::Surface picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    // YUY2 is always read top-down. RGB with a positive height is stored bottom row first.
    const bool bottomUp = !yuy2 && header->biHeight > 0;
    const auto clamp = [](int value) {
        return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
    };
    for (int y = 0; y < height; ++y) {
        // Picks the source row. For bottom-up data, output row 0 reads the last stored row, height
        // - 1.
        const BYTE* row = data + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
        std::uint32_t* out = &picture.pixels[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            if (yuy2) {
                // Each pixel has its own luma byte at x*2. The two chroma bytes are shared by the
                // pixel pair starting at the even index x & ~1. For x = 3 the luma is at byte 6
                // and the chroma at bytes 5 and 7.
                const int c = 298 * (row[x * 2] - 16);
                const int d = row[(x & ~1) * 2 + 1] - 128;
                const int e = row[(x & ~1) * 2 + 3] - 128;
                // The products are fixed-point values scaled by 256: +128 rounds and >> 8 scales
                // back. Each channel is clamped to 0..255 and packed as 0x00RRGGBB.
                out[x] = clamp((c + 409 * e + 128) >> 8) << 16 |
                         clamp((c - 100 * d - 208 * e + 128) >> 8) << 8 | clamp((c + 516 * d + 128) >> 8);
            } else {
                const BYTE* pixel = row + x * bytesPerPixel;
                // Source bytes are in blue, green, red order. For RGB32 the fourth byte is
                // ignored.
                out[x] = std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
            }
        }
    }
    return picture;
}

VideoRenderer::VideoRenderer() : CBaseRenderer(CLSID_VideoRenderer, u"Video Renderer", nullptr, nullptr) {}

HRESULT VideoRenderer::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    // Only IVideoWindow is added here. Every other interface goes to the base renderer.
    if (iid == IID_IVideoWindow)
        return GetInterface(static_cast<IVideoWindow*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT VideoRenderer::CheckMediaType(const CMediaType* type) {
    // Refuses non-video types and formats without a bitmap header. S_FALSE rejects the type
    // without reporting an error.
    if (type->majortype != MEDIATYPE_Video || !bitmapHeader(*type))
        return S_FALSE;
    const bool known = type->subtype == MEDIASUBTYPE_YUY2 || type->subtype == MEDIASUBTYPE_RGB24 ||
                       type->subtype == MEDIASUBTYPE_RGB32;
    return known ? S_OK : S_FALSE;
}

HRESULT VideoRenderer::SetMediaType(const CMediaType* type) {
    std::lock_guard lock(mutex_);
    type_ = *type;
    // Once SetWindowPosition has run, a new media type no longer resets the rectangle. Otherwise
    // the rectangle becomes the frame's own size at the origin.
    if (!positionSet_) {
        const BITMAPINFOHEADER* header = bitmapHeader(*type);
        position_ = {0, 0, header->biWidth, std::abs(header->biHeight)};
    }
    return S_OK;
}

HRESULT VideoRenderer::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    // Fails before taking the lock, so a bad sample changes no state.
    if (FAILED(sample->GetPointer(&data)))
        return E_POINTER;
    std::lock_guard lock(mutex_);
    gdi::Surface picture = pictureOf(type_, data, sample->GetActualDataLength());
    if (picture.pixels.empty())
        return S_OK; // a short sample is not shown
    frame_ = std::move(picture);
    paint();
    return S_OK;
}

// Every caller holds mutex_ already, so paint reads the settings and frame without locking.
void VideoRenderer::paint() {
    if (owner_ && visible_ && !frame_.pixels.empty())
        gdi::StretchPicture(reinterpret_cast<gdi::HWND>(owner_), position_, frame_);
}

HRESULT VideoRenderer::Pause() noexcept {
    {
        std::lock_guard lock(mutex_);
        // Auto-show acts only on the move out of Stopped. A pause from Running leaves visibility
        // as the user set it.
        if (IsStopped() && autoShow_)
            visible_ = OATRUE;
    }
    // The lock is released first, so the base class's Pause runs without mutex_ held.
    return CBaseRenderer::Pause();
}

// Returns a copy taken under the lock, so the renderer thread can replace frame_ meanwhile.
gdi::Surface VideoRenderer::lastFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

namespace {
template <class T>
HRESULT read(std::mutex& mutex, const T& value, T* out) {
    // A null out pointer is refused before locking. write has no failing case.
    if (!out)
        return E_POINTER;
    std::lock_guard lock(mutex);
    *out = value;
    return S_OK;
}
template <class T>
HRESULT write(std::mutex& mutex, T& value, T given) {
    std::lock_guard lock(mutex);
    value = given;
    return S_OK;
}
} // namespace

HRESULT VideoRenderer::put_WindowStyle(LONG style) noexcept {
    return write(mutex_, style_, style);
}
HRESULT VideoRenderer::get_WindowStyle(LONG* style) noexcept {
    return read(mutex_, style_, style);
}
HRESULT VideoRenderer::put_AutoShow(LONG autoShow) noexcept {
    // Any nonzero value is stored as OATRUE, so get_AutoShow reports only OATRUE or OAFALSE.
    return write(mutex_, autoShow_, autoShow ? OATRUE : OAFALSE);
}
HRESULT VideoRenderer::get_AutoShow(LONG* autoShow) noexcept {
    return read(mutex_, autoShow_, autoShow);
}
HRESULT VideoRenderer::put_Visible(LONG visible) noexcept {
    std::lock_guard lock(mutex_);
    visible_ = visible ? OATRUE : OAFALSE;
    // Showing or hiding takes effect at once by repainting the last frame, not only on the next
    // sample.
    paint();
    return S_OK;
}
HRESULT VideoRenderer::get_Visible(LONG* visible) noexcept {
    return read(mutex_, visible_, visible);
}
HRESULT VideoRenderer::put_Owner(OAHWND owner) noexcept {
    return write(mutex_, owner_, owner);
}
HRESULT VideoRenderer::get_Owner(OAHWND* owner) noexcept {
    return read(mutex_, owner_, owner);
}
HRESULT VideoRenderer::put_MessageDrain(OAHWND drain) noexcept {
    return write(mutex_, drain_, drain);
}
HRESULT VideoRenderer::get_MessageDrain(OAHWND* drain) noexcept {
    return read(mutex_, drain_, drain);
}

HRESULT VideoRenderer::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) noexcept {
    // Zero width or height is accepted.
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // Stored as edges. (10, 20, 320, 240) becomes {10, 20, 330, 260}, and GetWindowPosition
    // subtracts the edges back to width and height.
    position_ = {left, top, left + width, top + height};
    positionSet_ = true;
    paint();
    return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) noexcept {
    if (!left || !top || !width || !height)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *left = position_.left;
    *top = position_.top;
    *width = position_.right - position_.left;
    *height = position_.bottom - position_.top;
    return S_OK;
}

} // namespace zv::dshow
