// The control interfaces of the acquisition library's tasks.
#pragma once

#include "gdi/bitmap.h"
#include "mavisto/isp_task.h"
#include "sorvalo/sorvalo.h"

namespace sorvalo {

using namespace mavisto;
using zv::gdi::COLORREF;

// Implemented by CFrameBufferCaptureIspTask; every out-parameter may be null, and when a crop is
// passed it is clamped to the frame in place.
struct IFrameBufferCapture : IUnknown {
    static constexpr IID iid = guidLiteral("{3FCB01B9-2609-4E2C-8075-13BA1013E931}");
    virtual HRESULT Capture(BYTE* buffer, ULONG bufferSize, ULONG* size, LONG* format, LONG* width,
                            LONG* height, LONG* stride, DXRect* crop) = 0;

protected:
    // A protected non-virtual destructor stops deletion through an interface pointer, so lifetime
    // stays with IUnknown reference counting.
    ~IFrameBufferCapture() = default;
};

struct IOSDSet : IUnknown {
    static constexpr IID iid = guidLiteral("{5F0CC7C3-3EC3-48EB-80C1-D77430E5A96D}");
    // COSDIspTask takes index 0 to 2: slot 1 shows the clock and ignores text, and slot 2 treats
    // text as a BMP file path.
    virtual HRESULT SetOSD(int index, int x, int y, const char* text, int fontSize, const char* faceName,
                           COLORREF textColour, COLORREF backgroundColour, int blend, BYTE alpha) = 0;
    virtual HRESULT Enable(int index, int on) = 0;
    // Returns 1 when no item is set and 0 otherwise; both are success codes under SUCCEEDED.
    virtual HRESULT IsEmpty() = 0;

protected:
    ~IOSDSet() = default;
};

struct IFlipVideo : IUnknown {
    static constexpr IID iid = guidLiteral("{EEAAE7FD-2713-412D-A6B5-7E6FAEDD1D6A}");
    virtual HRESULT Enable(int on) = 0;

protected:
    ~IFlipVideo() = default;
};

struct IMirrorVideo : IUnknown {
    static constexpr IID iid = guidLiteral("{48BBAEA6-2A35-4B6C-846B-759D48F2BD5F}");
    virtual HRESULT Enable(int on) = 0;

protected:
    ~IMirrorVideo() = default;
};

struct IRawVideoSorvalo : IUnknown {
    static constexpr IID iid = guidLiteral("{24CD16F5-B550-4380-8D61-708F9CC6EA28}");
    // The callback runs on the streaming thread with the task's lock held.
    virtual HRESULT SetCallback(DXRawVideoCallback callback, void* user) = 0;

protected:
    ~IRawVideoSorvalo() = default;
};

} // namespace sorvalo
