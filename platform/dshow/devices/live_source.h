// The base of live sources (cameras, microphones): each output pin runs a thread that delivers
// a buffer every period while the filter runs, stamped with the stream time at capture. Nothing
// is delivered while paused (GetState answers VFW_S_CANT_CUE), and stopping decommits the
// allocator before the thread is joined, so a thread waiting for a buffer wakes.
#pragma once

#include "dshow/base/pins.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::dshow {

class LiveSourceFilter;

// A capture pin: its category (IKsPropertySet) is PIN_CATEGORY_CAPTURE.
class LiveOutputPin : public CBaseOutputPin, public IKsPropertySet {
public:
    LiveOutputPin(const WCHAR* objectName, LiveSourceFilter* filter, const WCHAR* name);
    ~LiveOutputPin() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT Set(const GUID&, DWORD, void*, DWORD, void*, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Get(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                DWORD* returned) noexcept override;
    HRESULT QuerySupported(const GUID& set, DWORD id, DWORD* support) noexcept override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Called by the filter after each state change.
    void StateChanged(FILTER_STATE state, REFERENCE_TIME start, IReferenceClock* clock);

protected:
    // The time between buffers.
    virtual REFERENCE_TIME Period() = 0;
    // Fills the buffer taken at stream time now (the index counts buffers since the pin connected).
    // S_FALSE skips the buffer; a failure ends the stream with EC_ERRORABORT.
    virtual HRESULT FillBuffer(IMediaSample* sample, LONGLONG index, REFERENCE_TIME now) = 0;
    // True when FillBuffer itself waits for the data (a real device): the pin then does not pace.
    virtual bool PacesItself() { return false; }
    // For a FillBuffer that waits: the pin is stopping or pausing.
    bool StopRequested();

private:
    void run();
    void deliverOne(LONGLONG index, REFERENCE_TIME period);

    LiveSourceFilter* source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    bool quit_ = false;
    bool running_ = false;
    std::uint64_t runGeneration_ = 0; // counts Run calls, so a new run restarts the pacing
    REFERENCE_TIME start_ = 0;
    ComPtr<IReferenceClock> clock_;
    LONGLONG index_ = 0;
};

class LiveSourceFilter : public CBaseFilter {
public:
    LiveSourceFilter(const WCHAR* name, const CLSID& clsid);
    HRESULT Stop() noexcept override;
    HRESULT Pause() noexcept override;
    HRESULT Run(REFERENCE_TIME start) noexcept override;
    // VFW_S_CANT_CUE while paused: a live source has nothing to show before it runs.
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept override;
    CCritSec* StateLock() { return &m_cStateLock; }

protected:
    void notifyPins();
    CCritSec m_cStateLock;
};

} // namespace zv::dshow
