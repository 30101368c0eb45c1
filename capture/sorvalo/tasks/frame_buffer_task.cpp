/*
 * Hands one frame from the streaming thread to a caller waiting in Capture. Capture stores the
 * buffer and crop under lock_ and sets armed_. Process copies the next frame while armed_ is set,
 * clears armed_, keeps the result in copied_ and signals frameEvent_. Capture waits on that event
 * for up to kWaitLimit, then reads copied_ under the lock. Both sides clear armed_, so no frame is
 * copied into the buffer after Capture returns.
 */
#include "tasks/frame_buffer_task.h"

#include <cstring>

namespace sorvalo {

namespace {

template <class T>
void put(T* out, T value) {
    if (out)
        *out = value;
}

// Negative or oversized edges fall back to the frame's edges. For example, {-5, 10, 9999, 20} on a
// 640 x 480 frame becomes {0, 10, 640, 20}.
void clampInPlace(DXRect& crop, const FrameLayout& frame) {
    if (crop.left < 0)
        crop.left = 0;
    if (crop.right < 0 || crop.right > frame.width)
        crop.right = frame.width;
    if (crop.top < 0)
        crop.top = 0;
    if (crop.bottom < 0 || crop.bottom > frame.height)
        crop.bottom = frame.height;
}

} // namespace

HRESULT CFrameBufferCaptureIspTask::Capture(BYTE* buffer, ULONG bufferSize, ULONG* size, LONG* format,
                                            LONG* width, LONG* height, LONG* stride, DXRect* crop) {
    if (!buffer) {
        if (const auto& frame = layout()) {
            put(size, static_cast<ULONG>(frame->bytes()));
            put(format, static_cast<LONG>(frame->format));
            put(width, static_cast<LONG>(frame->width));
            put(height, static_cast<LONG>(frame->height));
            put(stride, static_cast<LONG>(frame->rowStep));
        }
        // Fails even when the sizes were filled, so the caller knows nothing was captured.
        return E_INVALIDARG;
    }
    {
        const std::lock_guard lock(lock_);
        buffer_ = buffer;
        bufferSize_ = bufferSize;
        // Resets the rectangle so an earlier call's crop does not carry over; an empty rectangle
        // means the whole frame in copyFrame.
        crop_ = {};
        if (crop && layout()) {
            clampInPlace(*crop, *layout());
            crop_ = *crop;
        }
        armed_ = true;
    }
    bool arrived = frameEvent_.Wait(static_cast<DWORD>(kWaitLimit.count()));
    Copy copied;
    {
        const std::lock_guard lock(lock_);
        // A frame may have come between the end of the wait and the lock.
        arrived = arrived || !armed_;
        // Disarms so that a later frame cannot write into the buffer after the return.
        armed_ = false;
        copied = copied_;
    }
    if (!arrived)
        return VFW_E_TIMEOUT;
    put(size, copied.neededSize);
    // When the copy did not fit, copyFrame wrote nothing, and only the needed size is reported.
    if (copied.neededSize > bufferSize)
        return E_INVALIDARG;
    put(format, copied.format);
    put(width, copied.width);
    put(height, copied.height);
    put(stride, copied.rowLength);
    return S_OK;
}

HRESULT CFrameBufferCaptureIspTask::Process(IMediaSample* sample) noexcept {
    const std::lock_guard lock(lock_);
    if (!armed_ || !layout())
        return S_OK;
    const BYTE* pixels = FramePixels(sample, *layout());
    if (!pixels)
        return S_OK;
    armed_ = false;
    copied_ = copyFrame(pixels, *layout());
    frameEvent_.Set();
    return S_OK;
}

CFrameBufferCaptureIspTask::Copy CFrameBufferCaptureIspTask::copyFrame(const BYTE* pixels,
                                                                       const FrameLayout& frame) {
    DXRect area = crop_;
    // An empty or inverted rectangle means the whole frame.
    if (area.right <= area.left || area.bottom <= area.top)
        area = {0, 0, frame.width, frame.height};
    if (frame.format == kFrameYuy2) {
        // Whole pixel pairs: an odd edge would split a pair's chroma.
        area.left &= ~1;
        // For example, on a 640-wide frame, crop left 3 and right 7 become 2 and 8, giving 6
        // pixels and 12 bytes a row.
        area.right = std::min((area.right + 1) & ~1, frame.width & ~1);
    }
    const int pixelBytes = BytesPerPixel(frame.format);
    Copy copy;
    copy.format = frame.format;
    copy.width = area.right - area.left;
    copy.height = area.bottom - area.top;
    copy.rowLength = copy.width * pixelBytes;
    copy.neededSize = static_cast<ULONG>(copy.rowLength) * static_cast<ULONG>(copy.height);
    // Copies nothing when the frame does not fit, but still returns the sizes so Capture can
    // report the needed size.
    if (copy.neededSize > bufferSize_)
        return copy;
    BYTE* out = buffer_;
    // Output rows are packed rowLength bytes apart, not at the frame's row step.
    for (int row = area.top; row < area.bottom; ++row, out += copy.rowLength)
        std::memcpy(out, pixels + static_cast<std::size_t>(row) * frame.rowStep + area.left * pixelBytes,
                    copy.rowLength);
    return copy;
}

} // namespace sorvalo
