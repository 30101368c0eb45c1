// The library's own filters and tasks as the graphs make and use them.
#pragma once

#include "dshow/atl.h"
#include "dshow/interfaces.h"
#include "dshow/media_type.h"
#include "mavisto/mavisto.h"

#include <atomic>

namespace mavisto {

using namespace zv::dshow;

// PROVISIONAL: these declarations give way to the filters' own headers.
constexpr IID IID_IMultiGraphSinker = guidLiteral("{5B99CC4D-BBFF-4FDD-BF5E-4A7E0274560D}");
constexpr IID IID_IMultiGraphSource = guidLiteral("{57B1B0E4-F223-4D95-B7C3-45954FF594C9}");
constexpr IID IID_IMultiGraphSourceMisc = guidLiteral("{F5282785-5F32-494A-B4CC-2C3E6801BAD0}");
constexpr IID IID_IispTask = guidLiteral("{D882FF24-83FE-47F1-844B-B3B967C0D1F5}");
constexpr IID IID_IispFilter = guidLiteral("{1337DC8F-AC01-4102-A619-E74675015E10}");
constexpr IID IID_IDeinterlaceControl = guidLiteral("{857A3C03-EA7C-40F2-84FC-DD89731948F3}");
constexpr IID IID_IDenoiseControl = guidLiteral("{5866B18D-8670-4754-A1FA-AFE411D4B30D}");
constexpr IID IID_IEncVideoSorvalo = guidLiteral("{FF47FF6B-AAAA-4B52-9995-539A5024C928}");

struct IMultiGraphSource : IUnknown {
    virtual HRESULT SetMediaType(const CMediaType* type) = 0;
    virtual HRESULT Deliver(IMediaSample* sample, const REFERENCE_TIME* now) = 0;
    virtual HRESULT SetTiming(BOOL retime, BOOL retimeMedia, const REFERENCE_TIME* base) = 0;
};
struct IMultiGraphSinker : IUnknown {
    virtual HRESULT Attach(IMultiGraphSource* source) = 0;
    virtual void Detach(IMultiGraphSource* source) = 0;
};
struct IMultiGraphSourceMisc : IUnknown {
    virtual std::atomic<std::int32_t>* GetForwardingFlag() = 0;
};
struct IispTask : IUnknown {
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT Start() noexcept = 0;
    virtual HRESULT Process(IMediaSample* sample) noexcept = 0;
    virtual HRESULT Stop() noexcept = 0;
};
struct IispFilter : IUnknown {
    virtual HRESULT AttachTask(IispTask* task) noexcept = 0;
    virtual HRESULT DetachTask(IispTask* task) noexcept = 0;
};
struct IDeinterlaceControl : IUnknown {
    virtual HRESULT Enable(int mode) noexcept = 0;
};
struct IDenoiseControl : IUnknown {
    virtual HRESULT Enable(int value) noexcept = 0;
};
struct IPColorControl : IUnknown {
    virtual HRESULT Enable(const char* paletteFile, int value) = 0;
};
struct IEncVideoSorvalo : IUnknown {
    virtual HRESULT SetCallback(DXEncVideoCallback callback, void* user) = 0;
};
constexpr IID IID_IPColorControl = guidLiteral("{00000000-0000-0000-0000-000000000000}");

// Each made with the one reference the caller owns; null when it cannot be made.
CComPtr<IBaseFilter> NewIspFilter();    // the deinterlace filter "d-isp filter"
CComPtr<IUnknown> NewPColorTask();      // the pseudo-colour task "pcolor"
CComPtr<IBaseFilter> NewVideoSinker();  // passes every frame on at once
CComPtr<IBaseFilter> NewAudioSinker();  // "audio sinker": passes audio on when it is due
CComPtr<IBaseFilter> NewBridgeSource(); // the start of a partner graph
CComPtr<IBaseFilter> NewEncVideoTap();  // calls the host back with each encoded sample

} // namespace mavisto
