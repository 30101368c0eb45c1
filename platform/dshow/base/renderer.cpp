/*
 * Renders samples on the streaming thread at their presentation time, in step with state changes
 * made from the graph's side. The input pin runs its base-class checks and then forwards media
 * type, connection, sample, end-of-stream and flush calls to the renderer. The waiting state
 * (abort_, holdingSample_, atEndOfStream_, completeNotified_) is guarded by waitMutex_, and each
 * change that can end a wait is followed by a notify on stateChanged_. Stop and BeginFlush raise
 * abort_ to release a held sample, and a pause from stopped rearms the flags. EC_COMPLETE is sent
 * when end of stream and the running state meet, whichever comes second.
 */
#include "dshow/base/renderer.h"

namespace zv::dshow {

// The pin is given the renderer's m_InterfaceLock, so pin and filter calls lock the same critical
// section.
CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, const WCHAR* name)
    : CBaseInputPin(u"Renderer input pin", renderer, &renderer->m_InterfaceLock, hr, name),
      m_pRenderer(renderer) {}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type) {
    return m_pRenderer->CheckMediaType(type);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type) {
    // The renderer sees the type only after the base pin accepted it; a renderer failure is
    // returned after the base call has already run.
    if (const HRESULT hr = CBaseInputPin::SetMediaType(type); FAILED(hr))
        return hr;
    return m_pRenderer->SetMediaType(type);
}

HRESULT CRendererInputPin::BreakConnect() {
    // The renderer's result is ignored; only the base result is returned.
    m_pRenderer->BreakConnect();
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
    // The renderer can veto the connection before the base completes it.
    if (const HRESULT hr = m_pRenderer->CompleteConnect(receivePin); FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) noexcept {
    // Any result other than S_OK, including S_FALSE while flushing, is returned without rendering
    // the sample.
    if (const HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK)
        return hr;
    return m_pRenderer->Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream() noexcept {
    // The base EndOfStream is bypassed; while flushing or stopped the check's result is returned
    // and the renderer is not told.
    if (const HRESULT hr = CheckStreaming(); hr != S_OK)
        return hr;
    return m_pRenderer->EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush() noexcept {
    // The base flush runs first so that the pin refuses new samples before the renderer aborts the
    // held one.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() noexcept {
    // The reverse order of BeginFlush: the renderer rearms its waiting state before the base pin
    // leaves flushing and samples can arrive again.
    m_pRenderer->EndFlush();
    return CBaseInputPin::EndFlush();
}

CBaseRenderer::CBaseRenderer(const CLSID& clsid, const WCHAR* name, IUnknown* outer, HRESULT* hr)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, hr) {}

CBaseRenderer::~CBaseRenderer() = default;

CBasePin* CBaseRenderer::GetPin(int index) {
    CAutoLock lock(&m_InterfaceLock);
    // The pin is created lazily under the interface lock, on any first request, even for an index
    // other than 0; hr is not passed, so construction errors are not reported.
    if (!m_pInputPin) {
        m_pInputPin = std::make_unique<CRendererInputPin>(this, nullptr, u"In");
    }
    return index == 0 ? m_pInputPin.get() : nullptr;
}

void CBaseRenderer::wakeWaiters() {
    { const std::lock_guard lock(waitMutex_); } // a waiter between its check and its wait gets the news
    stateChanged_.notify_all();
}

HRESULT CBaseRenderer::Stop() noexcept {
    {
        const std::lock_guard lock(waitMutex_);
        abort_ = true;
    }
    wakeWaiters();
    return CBaseFilter::Stop();
}

HRESULT CBaseRenderer::Pause() noexcept {
    CAutoLock lock(&m_InterfaceLock);
    // Only a pause from stopped clears the flags. Pausing a running filter keeps them, so an end
    // of stream already reported does not produce a second EC_COMPLETE on the next Run.
    if (m_State == State_Stopped) {
        const std::lock_guard wait(waitMutex_);
        abort_ = false;
        atEndOfStream_ = false;
        completeNotified_ = false;
    }
    const HRESULT hr = CBaseFilter::Pause();
    // Wakes GetState and a streaming thread in waitForTurn; a running filter that was paused makes
    // waitForTurn hold its sample again.
    wakeWaiters();
    return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) noexcept {
    CAutoLock lock(&m_InterfaceLock);
    const HRESULT hr = CBaseFilter::Run(start);
    bool complete = false;
    {
        const std::lock_guard wait(waitMutex_);
        // An end of stream that arrived while paused is reported now. For example, Pause, then
        // EndOfStream (no event, not running), then Run gives complete true and sets
        // completeNotified_; a later pause and Run finds the flag already set and sends nothing.
        complete = atEndOfStream_ && !std::exchange(completeNotified_, true);
    }
    wakeWaiters();
    // The event is sent after waitMutex_ is released, though the interface lock is still held.
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

HRESULT CBaseRenderer::GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept {
    if (!state)
        return E_POINTER;
    *state = m_State;
    // Only the paused state can be intermediate; stopped and running return at once.
    if (m_State != State_Paused)
        return S_OK;
    std::unique_lock lock(waitMutex_);
    const auto ready = [this] {
        return holdingSample_ || atEndOfStream_ || abort_ || m_State != State_Paused;
    };
    // wait_for with a predicate checks it first, so a timeout of 0 is a plain poll: paused with no
    // sample gives VFW_S_STATE_INTERMEDIATE immediately.
    if (timeoutMs == INFINITE)
        stateChanged_.wait(lock, ready);
    else
        stateChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // A wait ended by abort_, a state change or the timeout reports intermediate unless a sample
    // is held or the stream has ended.
    return holdingSample_ || atEndOfStream_ ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

bool CBaseRenderer::waitForTurn(IMediaSample* sample) {
    std::unique_lock lock(waitMutex_);
    // Announcing the held sample lets a pending GetState complete the pause.
    holdingSample_ = true;
    stateChanged_.notify_all();
    stateChanged_.wait(lock, [this] { return abort_ || m_State == State_Running; });
    holdingSample_ = false;
    REFERENCE_TIME start = 0, end = 0;
    // GetTime fails when no time is set, and such a sample is rendered as soon as the filter runs.
    // VFW_S_NO_STOP_TIME counts as success, so a sample with only a start time is still timed.
    const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
    while (!abort_) {
        if (m_State != State_Running) { // paused again: hold the sample once more
            holdingSample_ = true;
            stateChanged_.wait(lock, [this] { return abort_ || m_State == State_Running; });
            holdingSample_ = false;
            continue;
        }
        REFERENCE_TIME now = 0;
        // A failing StreamTime, as without a clock, also renders at once. For example, with start
        // 400000 and now 399000 the thread waits one poll interval and reads the clock again.
        if (!timed || FAILED(StreamTime(now)) || now >= start)
            return true;
        // No predicate is given: a notify from Stop, BeginFlush, Pause or Run, or a spurious
        // wakeup, ends the wait early and the loop rechecks abort_ and the state.
        stateChanged_.wait_for(lock, ClockPollInterval);
    }
    return false;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    if (!waitForTurn(sample))
        return S_OK; // dropped by a stop or flush
    return DoRenderSample(sample);
}

HRESULT CBaseRenderer::EndOfStream() {
    bool complete = false;
    {
        const std::lock_guard lock(waitMutex_);
        // The end is always recorded; while paused the event waits for Run.
        atEndOfStream_ = true;
        complete = m_State == State_Running && !std::exchange(completeNotified_, true);
    }
    wakeWaiters();
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
    {
        const std::lock_guard lock(waitMutex_);
        abort_ = true;
    }
    wakeWaiters();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    const std::lock_guard lock(waitMutex_);
    // abort_ stays raised only while stopped, so after a flush in the paused or running state
    // samples may wait again. Clearing the end-of-stream flags lets the next stream complete
    // again.
    abort_ = m_State == State_Stopped;
    atEndOfStream_ = false;
    completeNotified_ = false;
    return S_OK;
}

} // namespace zv::dshow
