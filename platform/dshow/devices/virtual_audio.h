// A live PCM pin (a 440 Hz tone in 100 ms buffers) and the virtual microphone built on it.
#pragma once

#include "dshow/devices/live_source.h"

namespace zv::dshow {

// A live output pin that plays a fixed tone in the format given at construction, offering and
// accepting only that format.
class ToneOutputPin : public LiveOutputPin {
public:
    ToneOutputPin(LiveSourceFilter* filter, const WCHAR* name, WAVEFORMATEX format = pcmFormat(1, 22050, 16));
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // In 100 ns units. It matches the tenth of a second that bufferBytes fills, so the two must
    // change together.
    static constexpr REFERENCE_TIME BufferTime = 1'000'000; // 100 ms

protected:
    REFERENCE_TIME Period() override { return BufferTime; }
    HRESULT FillBuffer(IMediaSample* sample, LONGLONG index, REFERENCE_TIME now) override;

private:
    DWORD bufferBytes() const;
    WAVEFORMATEX format_;
};

constexpr GUID CLSID_VirtualMicrophone = guidLiteral("{6F1F4C5A-3E0B-4C8E-9A57-0B7D2E41C3A2}");

// A filter with the tone pin, named Capture, as its only pin.
class VirtualMicrophone : public LiveSourceFilter {
public:
    VirtualMicrophone();
    int GetPinCount() override { return 1; }
    // Index 0 is the tone pin; any other index yields null.
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }

private:
    ToneOutputPin pin_;
};

} // namespace zv::dshow
