// The image-processing task interface between the capture library's isp filter and the tasks that
// change each frame in place (the library's own and those of the acquisition library), with the
// frame description the tasks derive from the media type.
#pragma once

#include "dshow/interfaces.h"
#include "dshow/media_type.h"

#include <cstdint>
#include <optional>

namespace mavisto {

using namespace zv::dshow;

constexpr IID IID_IispTask = guidLiteral("{D882FF24-83FE-47F1-844B-B3B967C0D1F5}");
constexpr IID IID_IispFilter = guidLiteral("{1337DC8F-AC01-4102-A619-E74675015E10}");

// A task sees every frame leaving the isp filter and may change it in place.
struct IispTask : IUnknown {
    // The frames' media type; the task copies what it needs. A failure refuses the attachment.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) noexcept = 0;
    // The task joins the filter's list; a failure refuses the attachment.
    virtual HRESULT Start() noexcept = 0;
    // One frame, changed in place on the streaming thread; the result is ignored.
    virtual HRESULT Process(IMediaSample* sample) noexcept = 0;
    // The task has left the list; the result is ignored.
    virtual HRESULT Stop() noexcept = 0;

protected:
    ~IispTask() = default;
};

// The host of the task list (the isp filter).
struct IispFilter : IUnknown {
    // VFW_E_NOT_CONNECTED before the filter's input is connected; a task already listed only gets the
    // media type again.
    virtual HRESULT AttachTask(IispTask* task) noexcept = 0;
    // Always S_OK; a task not listed is not called.
    virtual HRESULT DetachTask(IispTask* task) noexcept = 0;

protected:
    ~IispFilter() = default;
};

// How consumers outside the library name a frame's pixel layout.
enum FrameFormat : std::int32_t {
    kFrameRgb24 = 0, // B, G, R; rows bottom-up
    kFrameRgb32 = 1, // B, G, R, filler; rows bottom-up
    kFrameYuy2 = 2,  // any other subtype: Y0 U Y1 V; rows top-down
};

inline FrameFormat FrameFormatOf(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB24)
        return kFrameRgb24;
    if (subtype == MEDIASUBTYPE_RGB32)
        return kFrameRgb32;
    return kFrameYuy2;
}

// The frame layout a VIDEOINFOHEADER or VIDEOINFOHEADER2 describes.
struct FrameGeometry {
    std::int32_t width = 0;          // biWidth
    std::int32_t height = 0;         // biHeight (negative: RGB rows top-down)
    std::uint32_t rowStep = 0;       // biSizeImage / biHeight: bytes between buffer rows
    std::int32_t packedRowBytes = 0; // biBitCount x biWidth / 8
};

// None for other format types and for a height of 0.
inline std::optional<FrameGeometry> FrameGeometryOf(const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    if (!header || header->biHeight == 0)
        return std::nullopt;
    FrameGeometry geometry;
    geometry.width = header->biWidth;
    geometry.height = header->biHeight;
    geometry.rowStep = header->biSizeImage / static_cast<std::uint32_t>(header->biHeight);
    geometry.packedRowBytes = header->biBitCount * header->biWidth / 8;
    return geometry;
}

} // namespace mavisto
