// The default video renderer: shows each frame in its window, a rectangle of the owner window's
// client area (IVideoWindow), and keeps the last frame. Takes YUY2, RGB24 and RGB32.
#pragma once

#include "dshow/base/renderer.h"
#include "gdi/window.h"

#include <mutex>

namespace zv::dshow {

class VideoRenderer : public CBaseRenderer, public IVideoWindow {
public:
    VideoRenderer();
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // With auto-show on, the window becomes visible when the stream starts.
    HRESULT Pause() noexcept override;

    HRESULT put_WindowStyle(LONG style) noexcept override;
    HRESULT get_WindowStyle(LONG* style) noexcept override;
    HRESULT put_AutoShow(LONG autoShow) noexcept override;
    HRESULT get_AutoShow(LONG* autoShow) noexcept override;
    HRESULT put_Visible(LONG visible) noexcept override;
    HRESULT get_Visible(LONG* visible) noexcept override;
    HRESULT put_Owner(OAHWND owner) noexcept override;
    HRESULT get_Owner(OAHWND* owner) noexcept override;
    HRESULT put_MessageDrain(OAHWND drain) noexcept override;
    HRESULT get_MessageDrain(OAHWND* drain) noexcept override;
    // E_INVALIDARG for a negative width or height.
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) noexcept override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) noexcept override;

    // The last frame rendered, top-down.
    gdi::Surface lastFrame() const;

private:
    void paint();

    mutable std::mutex mutex_;
    CMediaType type_;
    gdi::Surface frame_;
    LONG style_ = WS_CHILD | WS_CLIPSIBLINGS;
    LONG autoShow_ = OATRUE;
    LONG visible_ = OAFALSE;
    OAHWND owner_ = 0;
    OAHWND drain_ = 0;
    RECT position_{0, 0, 0, 0};
    bool positionSet_ = false;
};

// A frame of YUY2 (top-down), RGB24 or RGB32 (bottom-up unless the height is negative) as RGB32
// top-down; empty for other types or a buffer too short for the frame.
gdi::Surface pictureOf(const AM_MEDIA_TYPE& type, const BYTE* data, LONG length);

} // namespace zv::dshow
