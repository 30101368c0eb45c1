// The base of renderers: one input pin; each sample is rendered when its start time comes on the
// filter's clock (at once without a clock or without times). While paused, the receiving thread
// holds one sample until the filter runs or stops.
#pragma once

#include "dshow/base/pins.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace zv::dshow {

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, const WCHAR* name);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Receive(IMediaSample* sample) noexcept override;
    HRESULT EndOfStream() noexcept override;
    HRESULT BeginFlush() noexcept override;
    HRESULT EndFlush() noexcept override;

private:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(const CLSID& clsid, const WCHAR* name, IUnknown* outer, HRESULT* hr);
    ~CBaseRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() noexcept override;
    HRESULT Pause() noexcept override;
    HRESULT Run(REFERENCE_TIME start) noexcept override;
    // VFW_S_STATE_INTERMEDIATE while paused without a sample to show.
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept override;

    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    // Waits for the sample's turn and renders it; the pin calls it on the streaming thread.
    virtual HRESULT Receive(IMediaSample* sample);

    // How often the clock is looked at while a sample waits for its time.
    static constexpr std::chrono::milliseconds ClockPollInterval{2};

protected:
    friend class CRendererInputPin;
    CCritSec m_InterfaceLock;
    std::unique_ptr<CRendererInputPin> m_pInputPin;

private:
    // Waits while paused, then until the sample is due; false when stopping or flushing ends it.
    bool waitForTurn(IMediaSample* sample);
    void wakeWaiters();

    std::mutex waitMutex_;
    std::condition_variable stateChanged_;
    bool abort_ = true;          // stopped or flushing: waiting ends
    bool holdingSample_ = false; // a sample waits for Run
    bool atEndOfStream_ = false;
    bool completeNotified_ = false;
};

} // namespace zv::dshow
