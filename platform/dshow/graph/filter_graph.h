// The filter graph manager: holds filters and their connections, runs them together on one clock
// (state changes reach renderers before sources), queues their events and forwards window and
// volume calls to the renderer that supports them.
#pragma once

#include "com/object.h"
#include "dshow/base/sync.h"
#include "dshow/interfaces.h"

#include <deque>
#include <string>
#include <vector>

namespace zv::dshow {

class FilterGraph final : public ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaFilter,
                                           IMediaEventSink, IVideoWindow, IBasicAudio> {
public:
    static ComPtr<IGraphBuilder> create();

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, const WCHAR* name) noexcept override;
    // Disconnects every pin of the filter first.
    HRESULT RemoveFilter(IBaseFilter* filter) noexcept override;
    HRESULT EnumFilters(IEnumFilters** filters) noexcept override;
    HRESULT FindFilterByName(const WCHAR* name, IBaseFilter** filter) noexcept override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) noexcept override;
    HRESULT Reconnect(IPin* pin) noexcept override;
    HRESULT Disconnect(IPin* pin) noexcept override;
    HRESULT SetDefaultSyncSource() noexcept override;
    // A direct connection: no converters are put between the pins.
    HRESULT Connect(IPin* out, IPin* in) noexcept override;
    HRESULT Render(IPin* out) noexcept override;

    // IMediaControl
    HRESULT Run() noexcept override;
    HRESULT Pause() noexcept override;
    HRESULT Stop() noexcept override;
    HRESULT GetState(LONG timeoutMs, OAFilterState* state) noexcept override;
    HRESULT StopWhenReady() noexcept override;

    // IMediaFilter
    HRESULT GetClassID(CLSID* clsid) noexcept override;
    HRESULT Run(REFERENCE_TIME start) noexcept override;
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept override;
    HRESULT SetSyncSource(IReferenceClock* clock) noexcept override;
    HRESULT GetSyncSource(IReferenceClock** clock) noexcept override;

    // IMediaEvent / IMediaEventEx / IMediaEventSink
    HRESULT GetEventHandle(OAEVENT* event) noexcept override;
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) noexcept override;
    HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) noexcept override;
    HRESULT CancelDefaultHandling(LONG code) noexcept override;
    HRESULT RestoreDefaultHandling(LONG code) noexcept override;
    HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) noexcept override;
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR param) noexcept override;
    HRESULT SetNotifyFlags(LONG flags) noexcept override;
    HRESULT GetNotifyFlags(LONG* flags) noexcept override;
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) noexcept override;

    // IVideoWindow, forwarded
    HRESULT put_WindowStyle(LONG style) noexcept override;
    HRESULT get_WindowStyle(LONG* style) noexcept override;
    HRESULT put_AutoShow(LONG autoShow) noexcept override;
    HRESULT get_AutoShow(LONG* autoShow) noexcept override;
    HRESULT put_Visible(LONG visible) noexcept override;
    HRESULT get_Visible(LONG* visible) noexcept override;
    HRESULT put_Owner(OAHWND owner) noexcept override;
    HRESULT get_Owner(OAHWND* owner) noexcept override;
    HRESULT put_MessageDrain(OAHWND drain) noexcept override;
    HRESULT get_MessageDrain(OAHWND* drain) noexcept override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) noexcept override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) noexcept override;

    // IBasicAudio, forwarded
    HRESULT put_Volume(LONG volume) noexcept override;
    HRESULT get_Volume(LONG* volume) noexcept override;
    HRESULT put_Balance(LONG balance) noexcept override;
    HRESULT get_Balance(LONG* balance) noexcept override;

    // How far ahead of the clock Run starts the stream.
    static constexpr REFERENCE_TIME StartDelay = 100'000; // 10 ms

private:
    FilterGraph() = default;
    ~FilterGraph() override;
    void* interfaceFor(const IID& iid) override;

    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::u16string name;
    };
    // Renderers first: each filter comes after every filter its outputs feed.
    std::vector<IBaseFilter*> downstreamFirst();
    HRESULT changeState(FILTER_STATE target, REFERENCE_TIME start);
    template <class Interface>
    ComPtr<Interface> findInFilters(const IID& iid);
    template <class Interface, class Call>
    HRESULT forward(const IID& iid, Call call);

    CCritSec lock_;
    std::vector<Entry> filters_;
    ComPtr<IReferenceClock> clock_;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;

    std::mutex eventMutex_;
    std::condition_variable eventArrived_;
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    std::deque<Event> events_;
    OAHWND notifyWindow_ = 0;
    LONG notifyMessage_ = 0;
    LONG_PTR notifyParam_ = 0;
    LONG notifyFlags_ = 0;
};

// CLSID_FilterGraph and CLSID_SystemClock for CoCreateInstance.
void registerGraphClasses();

} // namespace zv::dshow
