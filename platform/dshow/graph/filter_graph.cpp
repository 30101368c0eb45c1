/*
 * Keeps the graph's filters in the order they were added, each with a unique name, and hands the
 * graph clock to each of them. State changes go over the filters in downstream-first order, so
 * renderers change before the sources that feed them. Pins are connected by direct calls, and only
 * while the graph is stopped. Events from filters are queued under their own mutex and condition
 * variable, so a caller waiting for events does not hold the graph lock. Window and audio calls go
 * to the first filter that answers the interface.
 */
#include "dshow/graph/filter_graph.h"

#include "com/creation.h"
#include "dshow/base/enumerators.h"
#include "dshow/graph/capture_graph_builder.h"
#include "dshow/graph/clocks.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace zv::dshow {
namespace {

// Returns the filter's pins as owned references, in enumeration order. A failed enumeration, or a
// success that gives no enumerator, yields an empty list, so callers treat that filter as having
// no pins. Next already adds a reference to each pin it returns, and attach takes that reference
// over without adding another.
std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> list;
    if (FAILED(filter->EnumPins(list.put())) || !list)
        return pins;
    IPin* pin = nullptr;
    while (list->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(ComPtr<IPin>::attach(pin));
    return pins;
}

// The direction stays PINDIR_INPUT unless QueryDirection writes another value, so such a pin is
// never followed as an output.
PIN_DIRECTION directionOf(IPin* pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

// Returns a borrowed pointer: the reference that QueryPinInfo added is dropped at once. The result
// is nullptr when the query fails or the pin has no filter.
IBaseFilter* filterOf(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter)
        return nullptr;
    info.pFilter->Release(); // the graph holds it
    return info.pFilter;
}

} // namespace

ComPtr<IGraphBuilder> FilterGraph::create() {
    return adopt<IGraphBuilder>(new FilterGraph);
}

// The graph is stopped before any filter is removed. Each pass removes the last entry, so the loop
// never reads an entry that has already been erased, and each removal drops the graph's reference
// to that filter.
FilterGraph::~FilterGraph() {
    Stop();
    while (!filters_.empty())
        RemoveFilter(filters_.back().filter.get());
}

// IGraphBuilder derives from IFilterGraph, so one pointer serves both IIDs. In the same way,
// IMediaEventEx serves IMediaEvent and IMediaFilter serves IPersist. Any other IID gives nullptr.
void* FilterGraph::interfaceFor(const IID& iid) {
    if (iid == IID_IFilterGraph || iid == IID_IGraphBuilder)
        return static_cast<IGraphBuilder*>(this);
    if (iid == IID_IMediaControl)
        return static_cast<IMediaControl*>(this);
    if (iid == IID_IMediaEvent || iid == IID_IMediaEventEx)
        return static_cast<IMediaEventEx*>(this);
    if (iid == IID_IMediaFilter || iid == IID_IPersist)
        return static_cast<IMediaFilter*>(this);
    if (iid == IID_IMediaEventSink)
        return static_cast<IMediaEventSink*>(this);
    if (iid == IID_IVideoWindow)
        return static_cast<IVideoWindow*>(this);
    if (iid == IID_IBasicAudio)
        return static_cast<IBasicAudio*>(this);
    return nullptr;
}

// Adding the same filter object a second time fails with VFW_E_DUPLICATE_NAME. The filter joins
// the graph before it is stored, so a failing JoinFilterGraph leaves the list and the reference
// count as they were.
HRESULT FilterGraph::AddFilter(IBaseFilter* filter, const WCHAR* name) noexcept {
    if (!filter)
        return E_POINTER;
    CAutoLock lock(&lock_);
    for (const auto& entry : filters_)
        if (entry.filter.get() == filter)
            return VFW_E_DUPLICATE_NAME;
    // A null name is treated as empty, so two unnamed filters are stored as "" and " 001".
    std::u16string unique = name ? name : u"";
    for (int suffix = 1;
         std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == unique; });
         ++suffix) {
        // Adding 1000 and cutting the first digit gives a zero-padded number. For example, with
        // "Cam" and "Cam 001" already present, suffix 1 gives "Cam 001", which is taken, and
        // suffix 2 gives 1002, then "002", so the filter is stored as "Cam 002".
        const std::string digits = std::to_string(1000 + suffix).substr(1);
        unique = std::u16string(name ? name : u"") + u" " + std::u16string(digits.begin(), digits.end());
    }
    if (const HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique.c_str());
        FAILED(hr))
        return hr;
    // The filter gets the current clock, which may be null. Later SetSyncSource calls reach it
    // through the list.
    filter->SetSyncSource(clock_.get());
    // AddRef before attach gives the graph its own reference, and the caller keeps theirs.
    filter->AddRef();
    filters_.push_back({ComPtr<IBaseFilter>::attach(filter), unique});
    // VFW_S_DUPLICATE_NAME is a success code that tells the caller the stored name differs from
    // the one given.
    return unique == (name ? name : u"") ? S_OK : VFW_S_DUPLICATE_NAME;
}

// The not-found check comes first, so a filter that is not in the graph is never called. The
// filter is stopped, and both ends of each connected pin are disconnected, peer first. The erase
// then drops the graph's reference, which may be the last one.
HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) noexcept {
    CAutoLock lock(&lock_);
    const auto found = std::find_if(filters_.begin(), filters_.end(),
                                    [&](const Entry& e) { return e.filter.get() == filter; });
    if (found == filters_.end())
        return VFW_E_NOT_FOUND;
    filter->Stop();
    for (const auto& pin : pinsOf(filter)) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.put())) && peer) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    // Clearing the clock and the graph with nulls undoes what AddFilter set.
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(found);
    return S_OK;
}

// The enumerator is built from a vector of references copied under the lock.
HRESULT FilterGraph::EnumFilters(IEnumFilters** filters) noexcept {
    if (!filters)
        return E_POINTER;
    CAutoLock lock(&lock_);
    std::vector<ComPtr<IBaseFilter>> list;
    for (const auto& entry : filters_)
        list.push_back(entry.filter);
    *filters = Snapshot<IEnumFilters, ComPtr<IBaseFilter>>::make(std::move(list), IID_IEnumFilters).release();
    return S_OK;
}

// The name is compared with the stored one, which may carry a suffix from AddFilter. On success
// the caller gets a reference it must release; on failure the out pointer is set to nullptr.
HRESULT FilterGraph::FindFilterByName(const WCHAR* name, IBaseFilter** filter) noexcept {
    if (!name || !filter)
        return E_POINTER;
    CAutoLock lock(&lock_);
    for (const auto& entry : filters_)
        if (entry.name == name) {
            *filter = ComPtr<IBaseFilter>(entry.filter).release();
            return S_OK;
        }
    *filter = nullptr;
    return VFW_E_NOT_FOUND;
}

// The checks run in this order: null pins, then the graph state, then the directions. The output
// pin's Connect does the type negotiation, with the given type, which may be null.
HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) noexcept {
    if (!out || !in)
        return E_POINTER;
    CAutoLock lock(&lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (directionOf(out) != PINDIR_OUTPUT || directionOf(in) != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, type);
}

// VFW_E_NO_ACCEPTABLE_TYPES is reported as VFW_E_CANNOT_CONNECT, and no converter is tried. Every
// other result passes through unchanged.
HRESULT FilterGraph::Connect(IPin* out, IPin* in) noexcept {
    const HRESULT hr = ConnectDirect(out, in, nullptr);
    return hr == VFW_E_NO_ACCEPTABLE_TYPES ? VFW_E_CANNOT_CONNECT : hr;
}

HRESULT FilterGraph::Render(IPin*) noexcept {
    return VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::Reconnect(IPin*) noexcept {
    return E_NOTIMPL;
}

// Only the given pin is disconnected, not its peer, and the graph state is not checked.
HRESULT FilterGraph::Disconnect(IPin* pin) noexcept {
    if (!pin)
        return E_POINTER;
    CAutoLock lock(&lock_);
    return pin->Disconnect();
}

// A new system clock is made on each call. SetSyncSource takes its own reference, so the temporary
// from create may be released.
HRESULT FilterGraph::SetDefaultSyncSource() noexcept {
    return SetSyncSource(SystemClock::create().get());
}

// Makes repeated passes over the filters not yet placed. A filter is ready once the peer of each
// of its connected outputs belongs to a filter already placed, to itself, or to no filter.
// Example: source S feeds decoder D, which feeds renderer R, listed as S, D, R. Pass one places
// only R, pass two places D, pass three places S, giving R, D, S. A peer filter outside the graph
// is never placed, so its upstream filter waits until the pass that places nothing.
std::vector<IBaseFilter*> FilterGraph::downstreamFirst() {
    std::vector<IBaseFilter*> order;
    std::set<IBaseFilter*> placed;
    std::vector<IBaseFilter*> waiting;
    for (const auto& entry : filters_)
        waiting.push_back(entry.filter.get());
    while (!waiting.empty()) {
        bool progress = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            bool ready = true;
            for (const auto& pin : pinsOf(*it)) {
                ComPtr<IPin> peer;
                if (directionOf(pin.get()) == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(peer.put())) &&
                    peer) {
                    IBaseFilter* next = filterOf(peer.get());
                    ready = ready && (!next || placed.count(next) || next == *it);
                }
            }
            if (ready) {
                order.push_back(*it);
                placed.insert(*it);
                it = waiting.erase(it);
                progress = true;
            } else {
                ++it;
            }
        }
        // When a pass places nothing, the filters still waiting are appended in list order.
        if (!progress) { // a cycle: keep the remaining order
            order.insert(order.end(), waiting.begin(), waiting.end());
            break;
        }
    }
    return order;
}

// Every filter is called even after one has failed, and the first failure becomes the result.
// Success codes from filters, such as S_FALSE, are not passed on. state_ changes only when all
// filters succeed.
HRESULT FilterGraph::changeState(FILTER_STATE target, REFERENCE_TIME start) {
    HRESULT result = S_OK;
    for (IBaseFilter* filter : downstreamFirst()) {
        HRESULT hr = S_OK;
        switch (target) {
        case State_Stopped:
            hr = filter->Stop();
            break;
        case State_Paused:
            hr = filter->Pause();
            break;
        case State_Running:
            hr = filter->Run(start);
            break;
        }
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    // After a failed pause or run, every filter is stopped again. state_ becomes State_Stopped
    // only if that stop succeeds, and the original failure is still returned.
    if (SUCCEEDED(result))
        state_ = target;
    else if (target != State_Stopped)
        changeState(State_Stopped, 0); // leave nothing half started
    return result;
}

// The start time is the clock's time plus StartDelay. Example: a clock reading of 50'000'000 gives
// a start of 50'100'000. With no clock, or when GetTime fails, the start is 0.
HRESULT FilterGraph::Run() noexcept {
    CAutoLock lock(&lock_);
    REFERENCE_TIME start = 0;
    if (clock_ && SUCCEEDED(clock_->GetTime(&start)))
        start += StartDelay;
    return Run(start);
}

// A call while already running returns S_OK and keeps the earlier start time. From stopped, the
// graph goes through Paused first; if that fails, changeState has already tried to stop everything
// and its error is returned.
HRESULT FilterGraph::Run(REFERENCE_TIME start) noexcept {
    CAutoLock lock(&lock_);
    if (state_ == State_Running)
        return S_OK;
    if (state_ == State_Stopped)
        if (const HRESULT hr = changeState(State_Paused, 0); FAILED(hr))
            return hr;
    // start_ is written before the filters run, so it holds the new value even when running fails.
    start_ = start;
    return changeState(State_Running, start);
}

HRESULT FilterGraph::Pause() noexcept {
    CAutoLock lock(&lock_);
    return changeState(State_Paused, 0);
}

HRESULT FilterGraph::Stop() noexcept {
    CAutoLock lock(&lock_);
    return changeState(State_Stopped, 0);
}

// Stops at once, without pausing first.
HRESULT FilterGraph::StopWhenReady() noexcept {
    return Stop();
}

// Reports the graph's recorded state, with the worst answer from the filters as the result. The
// filters are copied out under the lock and queried without it, so a filter that waits up to
// timeoutMs does not hold the graph lock. Each filter's own state is read and then discarded.
HRESULT FilterGraph::GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept {
    if (!state)
        return E_POINTER;
    std::vector<ComPtr<IBaseFilter>> filters;
    {
        CAutoLock lock(&lock_);
        *state = state_;
        for (const auto& entry : filters_)
            filters.push_back(entry.filter);
    }
    // A failure outranks an unfinished change, which outranks a live source that cannot cue.
    HRESULT result = S_OK;
    const auto rank = [](HRESULT hr) {
        return FAILED(hr) ? 3 : hr == VFW_S_STATE_INTERMEDIATE ? 2 : hr == VFW_S_CANT_CUE ? 1 : 0;
    };
    for (const auto& filter : filters) {
        FILTER_STATE own{};
        const HRESULT hr = filter->GetState(timeoutMs, &own);
        // Only a strictly higher rank replaces the result, so among several failures the first one
        // found is kept. Example: S_OK, VFW_S_CANT_CUE, E_FAIL, E_UNEXPECTED gives E_FAIL.
        if (rank(hr) > rank(result))
            result = hr;
    }
    return result;
}

// The LONG timeout is cast to DWORD, so -1 becomes the largest DWORD. The state is written even
// when the result is a failure.
HRESULT FilterGraph::GetState(LONG timeoutMs, OAFilterState* state) noexcept {
    if (!state)
        return E_POINTER;
    FILTER_STATE own{};
    const HRESULT hr = GetState(static_cast<DWORD>(timeoutMs), &own);
    *state = own;
    return hr;
}

HRESULT FilterGraph::GetClassID(CLSID* clsid) noexcept {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

// Null is accepted and clears the clock for the graph and for every filter. AddRef and then attach
// give the graph its own reference. Each filter gets the same pointer, and the filters' results
// are ignored.
HRESULT FilterGraph::SetSyncSource(IReferenceClock* clock) noexcept {
    CAutoLock lock(&lock_);
    if (clock)
        clock->AddRef();
    clock_ = ComPtr<IReferenceClock>::attach(clock);
    for (const auto& entry : filters_)
        entry.filter->SetSyncSource(clock);
    return S_OK;
}

// The caller gets an added reference, or nullptr when there is no clock. The result is S_OK in
// both cases.
HRESULT FilterGraph::GetSyncSource(IReferenceClock** clock) noexcept {
    if (!clock)
        return E_POINTER;
    CAutoLock lock(&lock_);
    *clock = ComPtr<IReferenceClock>(clock_).release();
    return S_OK;
}

// Events

HRESULT FilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) noexcept {
    {
        const std::lock_guard lock(eventMutex_);
        // Events are kept in the order they arrive.
        events_.push_back({code, param1, param2});
    }
    // The waiters are woken after the mutex has been released. Both GetEvent and WaitForCompletion
    // callers may be waiting, so all of them are woken.
    eventArrived_.notify_all();
    return S_OK;
}

// A negative timeout waits without limit. A timeout of 0 only checks the queue, and any other
// value waits up to that many milliseconds. If the queue is still empty, the result is E_ABORT.
// Events come out first in, first out, and each is removed once it is read.
HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) noexcept {
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(eventMutex_);
    const auto any = [this] {
        return !events_.empty();
    };
    if (timeoutMs < 0)
        eventArrived_.wait(lock, any);
    else if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), any))
        return E_ABORT;
    const Event event = events_.front();
    events_.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

// Waits until an ending event is in the queue but takes nothing out of it, so a later GetEvent
// still returns that event. The code reported is that of the earliest ending event in the queue.
// On timeout, *code stays 0 and the result is E_ABORT.
HRESULT FilterGraph::WaitForCompletion(LONG timeoutMs, LONG* code) noexcept {
    if (!code)
        return E_POINTER;
    *code = 0;
    std::unique_lock lock(eventMutex_);
    const auto ending = [this] {
        return std::any_of(events_.begin(), events_.end(), [](const Event& e) {
            return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT ||
                   e.code == EC_DEVICE_LOST;
        });
    };
    if (timeoutMs < 0)
        eventArrived_.wait(lock, ending);
    else if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ending))
        return E_ABORT;
    for (const Event& e : events_)
        if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT ||
            e.code == EC_DEVICE_LOST) {
            *code = e.code;
            break;
        }
    return S_OK;
}

// Waiting is offered only through the timeouts of GetEvent and WaitForCompletion.
HRESULT FilterGraph::GetEventHandle(OAEVENT*) noexcept {
    return E_NOTIMPL;
}
// Default handling is not tracked, so cancelling or restoring it succeeds and has no effect.
HRESULT FilterGraph::CancelDefaultHandling(LONG) noexcept {
    return S_OK;
}
HRESULT FilterGraph::RestoreDefaultHandling(LONG) noexcept {
    return S_OK;
}
// Notify stores the parameters as they are given, and nothing is freed here.
HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) noexcept {
    return S_OK;
}

// The window, message and param are stored under the event mutex, beside the queue.
HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR param) noexcept {
    const std::lock_guard lock(eventMutex_);
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyParam_ = param;
    return S_OK;
}

HRESULT FilterGraph::SetNotifyFlags(LONG flags) noexcept {
    const std::lock_guard lock(eventMutex_);
    notifyFlags_ = flags;
    return S_OK;
}

HRESULT FilterGraph::GetNotifyFlags(LONG* flags) noexcept {
    if (!flags)
        return E_POINTER;
    const std::lock_guard lock(eventMutex_);
    *flags = notifyFlags_;
    return S_OK;
}

// Forwarding to the renderer that offers the interface

template <class Interface>
ComPtr<Interface> FilterGraph::findInFilters(const IID& iid) {
    // Filters are tried in the order they were added, and the first one whose query succeeds is
    // used. With two video renderers, only the earlier one is reached.
    CAutoLock lock(&lock_);
    for (const auto& entry : filters_) {
        ComPtr<Interface> found;
        if (SUCCEEDED(entry.filter.query(iid, found)))
            return found;
    }
    return nullptr;
}

template <class Interface, class Call>
HRESULT FilterGraph::forward(const IID& iid, Call call) {
    // The filter is found under the graph lock, but the call runs after that lock has been
    // released, on a reference the ComPtr keeps alive. When no filter offers the interface, the
    // result is E_NOINTERFACE.
    const auto target = findInFilters<Interface>(iid);
    return target ? call(target.get()) : E_NOINTERFACE;
}

// Expands to a return of forward with a lambda that captures the arguments by reference and passes
// them on unchanged. The interface type and the IID must name the same interface.
#define ZV_FORWARD(Interface, iid, method, ...)                                                              \
    return forward<Interface>(iid, [&](Interface* target) { return target->method(__VA_ARGS__); })

HRESULT FilterGraph::put_WindowStyle(LONG style) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, put_WindowStyle, style);
}
HRESULT FilterGraph::get_WindowStyle(LONG* style) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, get_WindowStyle, style);
}
HRESULT FilterGraph::put_AutoShow(LONG autoShow) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, put_AutoShow, autoShow);
}
HRESULT FilterGraph::get_AutoShow(LONG* autoShow) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, get_AutoShow, autoShow);
}
HRESULT FilterGraph::put_Visible(LONG visible) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, put_Visible, visible);
}
HRESULT FilterGraph::get_Visible(LONG* visible) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, get_Visible, visible);
}
HRESULT FilterGraph::put_Owner(OAHWND owner) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, put_Owner, owner);
}
HRESULT FilterGraph::get_Owner(OAHWND* owner) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, get_Owner, owner);
}
HRESULT FilterGraph::put_MessageDrain(OAHWND drain) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, put_MessageDrain, drain);
}
HRESULT FilterGraph::get_MessageDrain(OAHWND* drain) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, get_MessageDrain, drain);
}
HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, SetWindowPosition, left, top, width, height);
}
HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) noexcept {
    ZV_FORWARD(IVideoWindow, IID_IVideoWindow, GetWindowPosition, left, top, width, height);
}
// The range of the volume is not checked here; the value goes to the renderer as given.
HRESULT FilterGraph::put_Volume(LONG volume) noexcept {
    ZV_FORWARD(IBasicAudio, IID_IBasicAudio, put_Volume, volume);
}
HRESULT FilterGraph::get_Volume(LONG* volume) noexcept {
    ZV_FORWARD(IBasicAudio, IID_IBasicAudio, get_Volume, volume);
}
HRESULT FilterGraph::put_Balance(LONG balance) noexcept {
    ZV_FORWARD(IBasicAudio, IID_IBasicAudio, put_Balance, balance);
}
HRESULT FilterGraph::get_Balance(LONG* balance) noexcept {
    ZV_FORWARD(IBasicAudio, IID_IBasicAudio, get_Balance, balance);
}

#undef ZV_FORWARD

// The clock class is registered here as well, so this one call registers all three classes. Each
// factory refuses aggregation and makes a new object for each request.
void registerGraphClasses() {
    registerClockClasses();
    registerInProcessClass(CLSID_CaptureGraphBuilder2, [](IUnknown* outer, const IID& iid, void** object) {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CaptureGraphBuilder::create()->QueryInterface(iid, object);
    });
    registerInProcessClass(CLSID_FilterGraph, [](IUnknown* outer, const IID& iid, void** object) {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return FilterGraph::create()->QueryInterface(iid, object);
    });
}

} // namespace zv::dshow
