// Filters with one input and one output: a transform writes each input sample into a new output
// sample; an in-place transform changes the sample it got and passes that same sample on.
//
// Stopping makes both pins inactive (decommitting their allocators, which wakes a thread waiting
// in GetBuffer) before it takes the receive lock, so a stop never waits on a blocked Receive.
#pragma once

#include "dshow/base/pins.h"

#include <atomic>
#include <memory>

namespace zv::dshow {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const WCHAR* objectName, CTransformFilter* filter, HRESULT* hr, const WCHAR* name);
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) noexcept override;
    HRESULT EndOfStream() noexcept override;
    HRESULT BeginFlush() noexcept override;
    HRESULT EndFlush() noexcept override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) noexcept override;

protected:
    CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const WCHAR* objectName, CTransformFilter* filter, HRESULT* hr, const WCHAR* name);
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const WCHAR* name, IUnknown* outer, const CLSID& clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    // Makes both pins on the first call.
    CBasePin* GetPin(int index) override;
    HRESULT Stop() noexcept override;
    HRESULT Pause() noexcept override;

    virtual HRESULT CheckInputType(const CMediaType* type) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    // S_OK delivers the output sample, S_FALSE skips it.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
    // Leaving the stopped state / entering it, under the receive lock.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);

    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    CCritSec m_csFilter;  // the filter lock
    CCritSec m_csReceive; // held while a sample is processed

protected:
    // An output buffer carrying the input sample's times and flags.
    virtual HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** out);

    friend class CTransformInputPin;
    friend class CTransformOutputPin;
    std::unique_ptr<CTransformInputPin> m_pInput;
    std::unique_ptr<CTransformOutputPin> m_pOutput;
    bool m_bEOSDelivered = false;
    std::atomic<bool> m_bSampleSkipped = false; // written by Pause as a sample may pass
};

// Transform(sample) changes the sample in place; the same sample goes downstream when the
// downstream pin takes the upstream allocator, else a copy.
class CTransInPlaceFilter : public CTransformFilter {
public:
    CTransInPlaceFilter(const WCHAR* name, IUnknown* outer, const CLSID& clsid, HRESULT* hr,
                        bool modifiesData = true);

    CBasePin* GetPin(int index) override;
    virtual HRESULT Transform(IMediaSample* sample) = 0;
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Receive(IMediaSample* sample) override;

protected:
    bool m_bModifiesData;
};

} // namespace zv::dshow
