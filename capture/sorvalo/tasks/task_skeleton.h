// What the five tasks share: the IispTask part, one control interface, and the frame layout read
// from the media type they were given.
#pragma once

#include "dshow/base/unknown.h"
#include "dshow/media_type.h"
#include "tasks/control_interfaces.h"

#include <optional>

namespace sorvalo {

// The layout of every frame of an accepted media type.
struct FrameLayout {
    int width = 0;
    int height = 0;
    int rowStep = 0;        // biSizeImage / biHeight: bytes between rows of the buffer
    int packedRowBytes = 0; // biBitCount x biWidth / 8
    FrameFormat format = kFrameRgb24;

    std::size_t bytes() const { return static_cast<std::size_t>(rowStep) * height; }
};

inline int BytesPerPixel(FrameFormat format) {
    return format == kFrameRgb24 ? 3 : format == kFrameRgb32 ? 4 : 2;
}

// Video in a VIDEOINFOHEADER or VIDEOINFOHEADER2 with positive sizes, the bit count of its format
// code and a row step that holds a row; nothing for any other type.
std::optional<FrameLayout> FrameLayoutOf(const AM_MEDIA_TYPE& type);

// A frame's pixels: null when the sample holds less than the layout's bytes.
BYTE* FramePixels(IMediaSample* sample, const FrameLayout& layout);

template <class Control>
class TaskSkeleton : public CUnknown, public IispTask, public Control {
public:
    explicit TaskSkeleton(const WCHAR* name = nullptr) : CUnknown(name, nullptr) {}
    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override {
        if (iid == IID_IispTask)
            return GetInterface(static_cast<IispTask*>(this), object);
        if (iid == Control::iid)
            return GetInterface(static_cast<Control*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    // E_POINTER for no type, VFW_E_TYPE_NOT_ACCEPTED for anything but video with a usable layout.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) noexcept override {
        if (!type)
            return E_POINTER;
        const std::optional<FrameLayout> layout =
            type->majortype == MEDIATYPE_Video ? FrameLayoutOf(*type) : std::nullopt;
        if (!layout)
            return VFW_E_TYPE_NOT_ACCEPTED;
        layout_ = layout;
        mediaTypeChanged(*type, *layout);
        return S_OK;
    }
    HRESULT Start() noexcept override { return S_OK; }
    HRESULT Stop() noexcept override { return S_OK; }

    IispTask* task() { return this; }

protected:
    // Mavisto calls SetMediaType and Process under its task lock, never at the same time.
    virtual void mediaTypeChanged(const AM_MEDIA_TYPE&, const FrameLayout&) {}
    const std::optional<FrameLayout>& layout() const { return layout_; }

private:
    std::optional<FrameLayout> layout_;
};

} // namespace sorvalo
