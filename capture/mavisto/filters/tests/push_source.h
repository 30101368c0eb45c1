// A test source that delivers given frames.
#pragma once

#include "dshow/base/pins.h"

#include <algorithm>
#include <vector>

namespace mavisto::testing {

using namespace zv::dshow;

// A source that delivers given frames from an allocator of exactly `buffers` buffers.
class PushSource : public CBaseFilter {
    // This is the only pin. It offers exactly one media type and accepts only a type equal to it.
    class Pin : public CBaseOutputPin {
    public:
        Pin(PushSource* filter, CMediaType type, LONG buffers)
            : CBaseOutputPin(u"push output", filter, &filter->lock_, nullptr, u"Out"), type_(std::move(type)),
              buffers_(buffers) {}
        HRESULT CheckMediaType(const CMediaType* type) override { return *type == type_ ? S_OK : S_FALSE; }
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position != 0)
                return VFW_S_NO_MORE_ITEMS;
            *type = type_;
            return S_OK;
        }
        // Requests buffers buffers, each holding one full sample of the type. The allocator's
        // answer becomes the method's result.
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            request->cBuffers = buffers_;
            request->cbBuffer = static_cast<LONG>(type_.GetSampleSize());
            ALLOCATOR_PROPERTIES actual{};
            return allocator->SetProperties(request, &actual);
        }

    private:
        CMediaType type_;
        LONG buffers_;
    };

public:
    PushSource(CMediaType type, LONG buffers)
        : CBaseFilter(u"push source", nullptr, &lock_, GUID_NULL), pin_(this, std::move(type), buffers) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    CBaseOutputPin* output() { return &pin_; }

    // Delivers a copy of frame (its size is the actual length); times when start >= 0.
    HRESULT push(const std::vector<BYTE>& frame, REFERENCE_TIME start = -1, REFERENCE_TIME stop = -1) {
        ComPtr<IMediaSample> sample;
        // If no buffer can be obtained, that failure is returned and nothing is delivered.
        if (const HRESULT hr = pin_.GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0); FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Callers pass frames no larger than the type's sample size, because the copy fills a
        // single buffer.
        std::copy(frame.begin(), frame.end(), data);
        sample->SetActualDataLength(static_cast<LONG>(frame.size()));
        // A negative start leaves the sample without time stamps, which the harness sinks record
        // as -1.
        if (start >= 0)
            sample->SetTime(&start, &stop);
        // This raw pointer holds no reference of its own. It identifies the latest pushed sample
        // but does not keep it alive after push returns.
        lastPushed = sample.get();
        return pin_.Deliver(sample.get());
    }
    IMediaSample* lastPushed = nullptr;

private:
    // Declared before pin_, so it exists when the pin's constructor takes its address as the
    // shared filter lock.
    CCritSec lock_;
    Pin pin_;
};

} // namespace mavisto::testing
