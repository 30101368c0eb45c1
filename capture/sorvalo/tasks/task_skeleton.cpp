/*
 * Derives a FrameLayout from a media type's bitmap header, and checks per sample that the buffer
 * holds that layout.
 */
#include "tasks/task_skeleton.h"

#include <limits>

namespace sorvalo {

std::optional<FrameLayout> FrameLayoutOf(const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    // A positive height means a bottom-up bitmap. Capping the image size at INT_MAX keeps the row
    // step and the byte count within int.
    if (!header || header->biWidth <= 0 || header->biHeight <= 0 || header->biSizeImage == 0 ||
        header->biSizeImage > static_cast<DWORD>(std::numeric_limits<int>::max()))
        return std::nullopt;
    FrameLayout layout;
    layout.width = header->biWidth;
    layout.height = header->biHeight;
    // For example, RGB24 640 x 480 with biSizeImage 921600 gives a row step of 1920, equal to the
    // packed row length 24 x 640 / 8.
    layout.rowStep = static_cast<int>(header->biSizeImage / static_cast<DWORD>(header->biHeight));
    // The 64-bit product keeps the bit count times the width from overflowing.
    layout.packedRowBytes = static_cast<int>(std::int64_t{header->biBitCount} * header->biWidth / 8);
    layout.format = FrameFormatOf(type.subtype);
    // Every task takes the pixel size from the format code.
    if (header->biBitCount != 8 * BytesPerPixel(layout.format) || layout.rowStep < layout.packedRowBytes)
        return std::nullopt;
    return layout;
}

BYTE* FramePixels(IMediaSample* sample, const FrameLayout& layout) {
    BYTE* pixels = nullptr;
    // A negative size is rejected before the cast to size_t.
    if (!sample || FAILED(sample->GetPointer(&pixels)) || !pixels || sample->GetSize() < 0 ||
        static_cast<std::size_t>(sample->GetSize()) < layout.bytes())
        return nullptr;
    return pixels;
}

} // namespace sorvalo
