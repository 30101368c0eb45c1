// The bridge between a capture graph and its partner graphs: a sinker at the end of the capture graph
// pushes every sample it receives into each attached source, and each source copies it into its own
// graph.
#pragma once

#include "dshow/interfaces.h"
#include "dshow/media_type.h"

#include <atomic>
#include <cstdint>

namespace mavisto {

using namespace zv::dshow;

constexpr IID IID_IMultiGraphSinker = guidLiteral("{5B99CC4D-BBFF-4FDD-BF5E-4A7E0274560D}");
constexpr IID IID_IMultiGraphSource = guidLiteral("{57B1B0E4-F223-4D95-B7C3-45954FF594C9}");
constexpr IID IID_IMultiGraphSourceMisc = guidLiteral("{F5282785-5F32-494A-B4CC-2C3E6801BAD0}");

struct IMultiGraphSource : IUnknown {
    // VFW_E_ALREADY_CONNECTED while the source's output pin is connected.
    virtual HRESULT SetMediaType(const CMediaType* type) = 0;
    // Copies the sample into the source's graph, re-timing it in place first; `now` is not used.
    virtual HRESULT Deliver(IMediaSample* sample, const REFERENCE_TIME* now) = 0;
    // Re-timed samples follow each other from the base on; without re-timing they carry no times.
    virtual HRESULT SetTiming(BOOL retime, BOOL retimeMedia, const REFERENCE_TIME* base) = 0;

protected:
    ~IMultiGraphSource() = default;
};

struct IMultiGraphSinker : IUnknown {
    // VFW_E_NOT_CONNECTED before the sinker's input is connected; a source may be attached twice.
    virtual HRESULT Attach(IMultiGraphSource* source) = 0;
    // Removes the first entry of the source, if any.
    virtual void Detach(IMultiGraphSource* source) = 0;

protected:
    ~IMultiGraphSinker() = default;
};

struct IMultiGraphSourceMisc : IUnknown {
    // 1 forwards samples into the source's graph, 0 drops them (freezes it).
    virtual std::atomic<std::int32_t>* GetForwardingFlag() = 0;

protected:
    ~IMultiGraphSourceMisc() = default;
};

} // namespace mavisto
