/*
 * Runs one delivery thread per live output pin. Active starts it, StateChanged switches it between
 * waiting and delivering after each filter state change, and Inactive or the destructor ends and
 * joins it. While running, the thread paces buffers at Period() from the start of the current run,
 * unless the pin paces itself, and stamps each with its stream time. The pin's mutex guards every
 * field the thread and the state calls share, and it is released while a buffer is filled and
 * delivered.
 */
#include "dshow/devices/live_source.h"

#include <chrono>
#include <cstring>

namespace zv::dshow {

LiveOutputPin::LiveOutputPin(const WCHAR* objectName, LiveSourceFilter* filter, const WCHAR* name)
    : CBaseOutputPin(objectName, filter, filter->StateLock(), nullptr, name), source_(filter) {}

LiveOutputPin::~LiveOutputPin() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

HRESULT LiveOutputPin::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet*>(this), object);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT LiveOutputPin::Get(const GUID& set, DWORD id, void*, DWORD, void* data, DWORD dataSize,
                           DWORD* returned) noexcept {
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (!data)
        return E_POINTER;
    // A buffer too small for a GUID gets E_UNEXPECTED; returned, when given, receives the byte
    // count written.
    if (dataSize < sizeof(GUID))
        return E_UNEXPECTED;
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

HRESULT LiveOutputPin::QuerySupported(const GUID& set, DWORD id, DWORD* support) noexcept {
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT LiveOutputPin::Active() {
    if (const HRESULT hr = CBaseOutputPin::Active(); FAILED(hr))
        return hr;
    std::lock_guard lock(mutex_);
    // A second thread is never started while one exists; the new thread blocks on the mutex until
    // this call releases it, then waits for running_.
    if (!thread_.joinable()) {
        quit_ = false;
        thread_ = std::thread([this] { run(); });
    }
    return S_OK;
}

HRESULT LiveOutputPin::Inactive() {
    // Decommit first: a thread waiting for a buffer gets VFW_E_NOT_COMMITTED.
    const HRESULT hr = CBaseOutputPin::Inactive();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        running_ = false;
    }
    changed_.notify_all();
    // The mutex is released before the join, since the thread needs it to see quit_.
    if (thread_.joinable())
        thread_.join();
    return hr;
}

void LiveOutputPin::StateChanged(FILTER_STATE state, REFERENCE_TIME start, IReferenceClock* clock) {
    {
        std::lock_guard lock(mutex_);
        running_ = state == State_Running;
        if (running_) {
            // A new generation tells the thread to restart its pacing from now; Pause and Stop
            // only clear running_, so paused time is never caught up later.
            ++runGeneration_;
            start_ = start;
            clock_ = ComPtr<IReferenceClock>::share(clock);
        }
    }
    changed_.notify_all();
}

bool LiveOutputPin::StopRequested() {
    std::lock_guard lock(mutex_);
    return quit_ || !running_;
}

void LiveOutputPin::run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    std::uint64_t generation = 0;
    Clock::time_point runStart;
    LONGLONG sinceRun = 0;
    while (!quit_) {
        changed_.wait(lock, [this] { return quit_ || running_; });
        if (quit_)
            break;
        const REFERENCE_TIME period = Period();
        if (generation != runGeneration_) {
            generation = runGeneration_;
            runStart = Clock::now();
            sinceRun = 0;
        }
        if (!PacesItself()) {
            // REFERENCE_TIME counts 100 ns units, so dividing by 10 gives microseconds: with a
            // period of 333333 the fourth buffer (sinceRun 3) is due 99999 µs after the run
            // started.
            const auto due = runStart + std::chrono::microseconds(sinceRun * period / 10);
            // A true predicate means quit, pause or a new run woke the wait early; the loop then
            // starts over instead of delivering.
            if (changed_.wait_until(lock, due,
                                    [&] { return quit_ || !running_ || generation != runGeneration_; }))
                continue;
        }
        // index_ keeps counting across runs, while sinceRun restarts with each one.
        const LONGLONG index = index_++;
        ++sinceRun;
        // The lock is dropped while filling and delivering, so state calls and Inactive are not
        // held up by a slow FillBuffer.
        lock.unlock();
        deliverOne(index, period);
        lock.lock();
    }
}

void LiveOutputPin::deliverOne(LONGLONG index, REFERENCE_TIME period) {
    ComPtr<IMediaSample> sample;
    if (FAILED(GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0))) {
        // Decommitted: the pin is stopping.
        std::unique_lock lock(mutex_);
        // Waiting up to 10 ms keeps the thread from spinning on a decommitted allocator until
        // quit_ is set.
        changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return quit_; });
        return;
    }
    REFERENCE_TIME now = 0;
    {
        std::lock_guard lock(mutex_);
        // Without a clock the time comes from the index: buffer 5 with a period of 400000 is
        // stamped 2000000.
        if (!clock_ || FAILED(clock_->GetTime(&now)))
            now = index * period;
        else
            now -= start_;
    }
    const HRESULT hr = FillBuffer(sample.get(), index, now);
    if (FAILED(hr)) {
        source_->NotifyEvent(EC_ERRORABORT, hr, 0);
        std::lock_guard lock(mutex_);
        // After a failure the thread idles until the next Run sets running_ again.
        running_ = false;
        return;
    }
    if (hr == S_FALSE)
        return;
    REFERENCE_TIME end = now + period;
    sample->SetTime(&now, &end);
    Deliver(sample.get());
}

LiveSourceFilter::LiveSourceFilter(const WCHAR* name, const CLSID& clsid)
    : CBaseFilter(name, nullptr, &m_cStateLock, clsid) {}

void LiveSourceFilter::notifyPins() {
    // Only LiveOutputPin pins are told; this runs after the base state change, so m_State,
    // m_tStart and m_pClock already hold the new state.
    for (int i = 0; i < GetPinCount(); ++i)
        if (auto* pin = dynamic_cast<LiveOutputPin*>(GetPin(i)))
            pin->StateChanged(m_State, m_tStart, m_pClock);
}

HRESULT LiveSourceFilter::Stop() noexcept {
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseFilter::Stop();
    notifyPins();
    return hr;
}

HRESULT LiveSourceFilter::Pause() noexcept {
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseFilter::Pause();
    notifyPins();
    // A successful pause reports VFW_S_CANT_CUE, as GetState does.
    return FAILED(hr) ? hr : VFW_S_CANT_CUE;
}

HRESULT LiveSourceFilter::Run(REFERENCE_TIME start) noexcept {
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseFilter::Run(start);
    notifyPins();
    return hr;
}

HRESULT LiveSourceFilter::GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept {
    const HRESULT hr = CBaseFilter::GetState(timeoutMs, state);
    return SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
}

} // namespace zv::dshow
