// The interfaces of filters, pins, samples, allocators, clocks, graphs and capture devices.
// Abstract classes in their slot order, without virtual destructors; methods never throw.
#pragma once

#include "com/dispatch.h"
#include "com/moniker.h"
#include "dshow/errors.h"
#include "dshow/types.h"
#include "dshow/uuids.h"

namespace zv::dshow {

// Declared ahead so that interfaces can take pointers to types defined further down; IBaseFilter,
// for example, names IEnumPins and IPin before either of them is defined.
struct IPin;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IGraphBuilder;
// HEVENT and HSEMAPHORE are pointers to this class, not system handles.
class CAMEvent;

using HEVENT = CAMEvent*; // set when the advised time comes
using HSEMAPHORE = CAMEvent*;

// Each interface ends with a protected, defaulted destructor, so no one can delete an object
// through an interface pointer, and lifetime goes through Release. The macro leaves the access at
// protected, so it must come last in each interface body.
#define ZV_INTERFACE_END(name)                                                                               \
protected:                                                                                                   \
    ~name() = default;

// FilterGraph answers GetClassID with CLSID_FilterGraph.
struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) noexcept = 0;
    ZV_INTERFACE_END(IPersist)
};

// These are the origins for IStream::Seek: the start of the stream, the current position, or the
// end.
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct IStream : IUnknown {
    virtual HRESULT Read(void* data, ULONG size, ULONG* read) noexcept = 0;
    virtual HRESULT Write(const void* data, ULONG size, ULONG* written) noexcept = 0;
    // Moves by move from origin and, when position is not null, reports the new offset there.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, std::uint64_t* position) noexcept = 0;
    ZV_INTERFACE_END(IStream)
};

// clearDirty decides whether IsDirty reports the object as unchanged after Save. GetSizeMax gives
// an upper bound on the bytes that Save writes.
struct IPersistStream : IPersist {
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(IStream* stream) noexcept = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) noexcept = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* size) noexcept = 0;
    ZV_INTERFACE_END(IPersistStream)
};

// Times are REFERENCE_TIME values in 100 ns units. SystemClock and ManualClock provide only
// GetTime; their advise methods return E_NOTIMPL.
struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) noexcept = 0;
    // Sets event once, when the clock reaches baseTime plus streamTime. The cookie identifies the
    // request to Unadvise.
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                               DWORD_PTR* cookie) noexcept = 0;
    // Releases the semaphore once per period, from startTime on.
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                   DWORD_PTR* cookie) noexcept = 0;
    virtual HRESULT Unadvise(DWORD_PTR cookie) noexcept = 0;
    ZV_INTERFACE_END(IReferenceClock)
};

// FilterGraph calls Stop, Pause and Run on each filter, and goes through Pause when it runs from
// stopped. The start passed to Run is the clock time that stream time zero maps to; FilterGraph
// uses the clock's time plus its start delay.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() noexcept = 0;
    virtual HRESULT Pause() noexcept = 0;
    virtual HRESULT Run(REFERENCE_TIME start) noexcept = 0;
    // Besides the state, the result may be VFW_S_STATE_INTERMEDIATE while a change is unfinished,
    // or VFW_S_CANT_CUE; FilterGraph::GetState picks the worst result over all its filters.
    virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) noexcept = 0;
    // A null clock means no clock. FilterGraph passes its own clock, possibly null, to every
    // filter it holds.
    virtual HRESULT SetSyncSource(IReferenceClock* clock) noexcept = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) noexcept = 0;
    ZV_INTERFACE_END(IMediaFilter)
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) noexcept = 0;
    virtual HRESULT FindPin(const WCHAR* id, IPin** pin) noexcept = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) noexcept = 0;
    // The graph calls this with itself and the stored, possibly suffixed, name when the filter is
    // added, and with two nulls when it is removed.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const WCHAR* name) noexcept = 0;
    virtual HRESULT QueryVendorInfo(WCHAR** info) noexcept = 0;
    ZV_INTERFACE_END(IBaseFilter)
};

// Connect is called on the output pin, which negotiates a type with the input pin. Disconnect
// affects only the pin it is called on, so RemoveFilter disconnects both ends.
struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT Disconnect() noexcept = 0;
    // Gives the peer with a reference that the caller releases; callers in the graph also check
    // that the pointer is not null.
    virtual HRESULT ConnectedTo(IPin** pin) noexcept = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) noexcept = 0;
    // PIN_INFO.pFilter comes with a reference that the caller must release.
    virtual HRESULT QueryPinInfo(PIN_INFO* info) noexcept = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) noexcept = 0;
    // The id is returned in task memory, which the caller frees.
    virtual HRESULT QueryId(WCHAR** id) noexcept = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) noexcept = 0;
    // Fills pins with the pins on the other side of the same filter that this pin's data flows to
    // or from. count is the capacity on the way in and the number filled on the way out.
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) noexcept = 0;
    virtual HRESULT EndOfStream() noexcept = 0;
    virtual HRESULT BeginFlush() noexcept = 0;
    virtual HRESULT EndFlush() noexcept = 0;
    // start and stop bound the segment that follows, and rate is its playback rate.
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) noexcept = 0;
    ZV_INTERFACE_END(IPin)
};

// Enumerators hand out references (or media types in task memory) the caller releases.
template <class Item>
struct IEnumOf : IUnknown {
    // Returns S_OK only when all count items were fetched, and S_FALSE when fewer were left.
    // fetched may be null when count is 1, as in pinsOf, whose loop ends at the first result that
    // is not S_OK.
    virtual HRESULT Next(ULONG count, Item* items, ULONG* fetched) noexcept = 0;
    // Moves past count items, and returns S_FALSE if fewer were left.
    virtual HRESULT Skip(ULONG count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    // The copy starts at the same position, and its type is the IEnumOf base, not the derived
    // interface.
    virtual HRESULT Clone(IEnumOf** copy) noexcept = 0;
    ZV_INTERFACE_END(IEnumOf)
};
// Each of these adds no methods of its own; it only gives each item kind a distinct enumerator
// type.
struct IEnumPins : IEnumOf<IPin*> {};
struct IEnumMediaTypes : IEnumOf<AM_MEDIA_TYPE*> {};
struct IEnumFilters : IEnumOf<IBaseFilter*> {};
struct IEnumMoniker : IEnumOf<IMoniker*> {};

// GetSize is the capacity of the buffer, and GetActualDataLength is how many of its bytes hold
// valid data. Times are stream times in 100 ns units.
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) noexcept = 0;
    virtual LONG GetSize() noexcept = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) noexcept = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) noexcept = 0;
    // The Is methods answer S_OK for true and S_FALSE for false, not a BOOL.
    virtual HRESULT IsSyncPoint() noexcept = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) noexcept = 0;
    virtual HRESULT IsPreroll() noexcept = 0;
    virtual HRESULT SetPreroll(BOOL preroll) noexcept = 0;
    virtual LONG GetActualDataLength() noexcept = 0;
    virtual HRESULT SetActualDataLength(LONG length) noexcept = 0;
    // Gives a type only when it differs from the previous sample's type; otherwise the result is
    // S_FALSE and a null type. The caller frees the type it receives.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) noexcept = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT IsDiscontinuity() noexcept = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) noexcept = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) noexcept = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) noexcept = 0;
    ZV_INTERFACE_END(IMediaSample)
};

// Reads or writes several of a sample's properties in one call.
struct IMediaSample2 : IMediaSample {
    // size: how many leading bytes of AM_SAMPLE2_PROPERTIES are read or written.
    virtual HRESULT GetProperties(DWORD size, BYTE* properties) noexcept = 0;
    virtual HRESULT SetProperties(DWORD size, const BYTE* properties) noexcept = 0;
    ZV_INTERFACE_END(IMediaSample2)
};

// SetProperties comes before Commit, and Commit before GetBuffer; after Decommit, later GetBuffer
// calls fail. actual reports what was granted, which may differ from request.
struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) noexcept = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) noexcept = 0;
    virtual HRESULT Commit() noexcept = 0;
    virtual HRESULT Decommit() noexcept = 0;
    // May wait until a sample is free; start and end are hints and may be null.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                              DWORD flags) noexcept = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) noexcept = 0;
    ZV_INTERFACE_END(IMemAllocator)
};

// The upstream pin gets a proposed allocator from GetAllocator, settles on one with
// NotifyAllocator, and then hands samples to Receive. readOnly tells the receiver not to write
// into the samples.
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) noexcept = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) noexcept = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) noexcept = 0;
    virtual HRESULT Receive(IMediaSample* sample) noexcept = 0;
    // processed reports how many of the count samples were taken.
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) noexcept = 0;
    // S_OK means Receive may block, and S_FALSE means it never does.
    virtual HRESULT ReceiveCanBlock() noexcept = 0;
    ZV_INTERFACE_END(IMemInputPin)
};

using REFTIME = double; // seconds

// The time format whose positions are reference time.
constexpr GUID TIME_FORMAT_MEDIA_TIME = guidLiteral("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");

// Positions in 100 ns units of the time format in use.
struct IMediaSeeking : IUnknown {
    // CheckCapabilities keeps, in *capabilities, only those of the asked bits that are supported.
    virtual HRESULT GetCapabilities(DWORD* capabilities) noexcept = 0;
    virtual HRESULT CheckCapabilities(DWORD* capabilities) noexcept = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) noexcept = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) noexcept = 0;
    virtual HRESULT GetTimeFormat(GUID* format) noexcept = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) noexcept = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) noexcept = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) noexcept = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) noexcept = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) noexcept = 0;
    // A null format means the format in use.
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) noexcept = 0;
    // For both current and stop, the flags tell whether the value is absolute, relative, or not to
    // be changed.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                 DWORD stopFlags) noexcept = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) noexcept = 0;
    // The range of positions that can be sought without delay.
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) noexcept = 0;
    virtual HRESULT SetRate(double rate) noexcept = 0;
    virtual HRESULT GetRate(double* rate) noexcept = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) noexcept = 0;
    ZV_INTERFACE_END(IMediaSeeking)
};

// The automation form of seeking, in seconds.
struct IMediaPosition : com::IDispatch {
    // Values here are REFTIME seconds, so 1.5 stands for 15'000'000 IMediaSeeking units.
    virtual HRESULT get_Duration(REFTIME* length) noexcept = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) noexcept = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* time) noexcept = 0;
    virtual HRESULT get_StopTime(REFTIME* time) noexcept = 0;
    virtual HRESULT put_StopTime(REFTIME time) noexcept = 0;
    virtual HRESULT get_PrerollTime(REFTIME* time) noexcept = 0;
    virtual HRESULT put_PrerollTime(REFTIME time) noexcept = 0;
    virtual HRESULT put_Rate(double rate) noexcept = 0;
    virtual HRESULT get_Rate(double* rate) noexcept = 0;
    // The answer is OATRUE or OAFALSE.
    virtual HRESULT CanSeekForward(LONG* can) noexcept = 0;
    virtual HRESULT CanSeekBackward(LONG* can) noexcept = 0;
    ZV_INTERFACE_END(IMediaPosition)
};

// In FilterGraph, AddFilter takes its own reference and may rename the filter.
struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* filter, const WCHAR* name) noexcept = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) noexcept = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) noexcept = 0;
    virtual HRESULT FindFilterByName(const WCHAR* name, IBaseFilter** filter) noexcept = 0;
    // The output pin comes first and the input pin second; FilterGraph rejects the reverse order
    // with VFW_E_INVALID_DIRECTION.
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT Reconnect(IPin* pin) noexcept = 0;
    virtual HRESULT Disconnect(IPin* pin) noexcept = 0;
    // FilterGraph makes a new system clock each time.
    virtual HRESULT SetDefaultSyncSource() noexcept = 0;
    ZV_INTERFACE_END(IFilterGraph)
};

struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin* out, IPin* in) noexcept = 0;
    // Builds the rest of a stream from an output pin; FilterGraph always answers
    // VFW_E_CANNOT_RENDER.
    virtual HRESULT Render(IPin* out) noexcept = 0;
    ZV_INTERFACE_END(IGraphBuilder)
};

// FilterGraph serves GetState through IMediaFilter::GetState, casting the LONG timeout to DWORD.
// Its StopWhenReady stops at once.
struct IMediaControl : IUnknown {
    virtual HRESULT Run() noexcept = 0;
    virtual HRESULT Pause() noexcept = 0;
    virtual HRESULT Stop() noexcept = 0;
    virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) noexcept = 0;
    virtual HRESULT StopWhenReady() noexcept = 0;
    ZV_INTERFACE_END(IMediaControl)
};

// WaitForCompletion returns once any of these four codes is queued.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_DEVICE_LOST = 0x1F;

// Events come one at a time from GetEvent, and FreeEventParams takes each event's values after
// they are read.
struct IMediaEvent : IUnknown {
    virtual HRESULT GetEventHandle(OAEVENT* event) noexcept = 0;
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) noexcept = 0;
    // In FilterGraph, a negative timeout waits without limit, a timeout gives E_ABORT, and the
    // event that ended the wait stays queued.
    virtual HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) noexcept = 0;
    virtual HRESULT CancelDefaultHandling(LONG code) noexcept = 0;
    virtual HRESULT RestoreDefaultHandling(LONG code) noexcept = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) noexcept = 0;
    ZV_INTERFACE_END(IMediaEvent)
};

// Filters report events to their graph through this interface of the graph.
struct IMediaEventSink : IUnknown {
    // Filters call this; FilterGraph queues the event for GetEvent and wakes every waiter.
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) noexcept = 0;
    ZV_INTERFACE_END(IMediaEventSink)
};

struct IMediaEventEx : IMediaEvent {
    // Names the window that is to receive message, with param, as events arrive.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR param) noexcept = 0;
    virtual HRESULT SetNotifyFlags(LONG flags) noexcept = 0;
    virtual HRESULT GetNotifyFlags(LONG* flags) noexcept = 0;
    ZV_INTERFACE_END(IMediaEventEx)
};

// Style bits for put_WindowStyle; a video window placed inside a parent window would use WS_CHILD
// together with the clip bits.
constexpr LONG WS_CHILD = 0x40000000;
constexpr LONG WS_VISIBLE = 0x10000000;
constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
constexpr LONG WS_CLIPCHILDREN = 0x02000000;
// An automation true has all bits set, so it is -1, not 1.
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// FilterGraph forwards each of these methods to the first filter that offers the interface. Owner
// is the parent window, and MessageDrain names the window that receives the video window's mouse
// and keyboard messages.
struct IVideoWindow : IUnknown {
    virtual HRESULT put_WindowStyle(LONG style) noexcept = 0;
    virtual HRESULT get_WindowStyle(LONG* style) noexcept = 0;
    virtual HRESULT put_AutoShow(LONG autoShow) noexcept = 0;
    virtual HRESULT get_AutoShow(LONG* autoShow) noexcept = 0;
    virtual HRESULT put_Visible(LONG visible) noexcept = 0;
    virtual HRESULT get_Visible(LONG* visible) noexcept = 0;
    virtual HRESULT put_Owner(OAHWND owner) noexcept = 0;
    virtual HRESULT get_Owner(OAHWND* owner) noexcept = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) noexcept = 0;
    virtual HRESULT get_MessageDrain(OAHWND* drain) noexcept = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) noexcept = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) noexcept = 0;
    ZV_INTERFACE_END(IVideoWindow)
};

// Example: a volume of -2000 is 20 dB down.
struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(LONG volume) noexcept = 0; // -10000 (silent) .. 0, 1/100 dB
    virtual HRESULT get_Volume(LONG* volume) noexcept = 0;
    virtual HRESULT put_Balance(LONG balance) noexcept = 0; // -10000 (left) .. 10000 (right)
    virtual HRESULT get_Balance(LONG* balance) noexcept = 0;
    ZV_INTERFACE_END(IBasicAudio)
};

// The type passed to SetFileName may be null. GetCurFile returns the name in task memory and fills
// type when it is given.
struct IFileSinkFilter : IUnknown {
    virtual HRESULT SetFileName(const WCHAR* file, const AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT GetCurFile(WCHAR** file, AM_MEDIA_TYPE* type) noexcept = 0;
    ZV_INTERFACE_END(IFileSinkFilter)
};

struct ICaptureGraphBuilder2 : IUnknown {
    // The other methods add filters to, and find pins in, the graph given here;
    // CaptureGraphBuilder keeps it in graph_.
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) noexcept = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) noexcept = 0;
    virtual HRESULT SetOutputFileName(const GUID* type, const WCHAR* file, IBaseFilter** mux,
                                      IFileSinkFilter** sink) noexcept = 0;
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                                  void** object) noexcept = 0;
    // category and type narrow down which source pin is rendered, and intermediate and sink may be
    // null.
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* intermediate, IBaseFilter* sink) noexcept = 0;
    // index picks the n-th matching pin, counting from zero, and unconnected limits the search to
    // free pins.
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                            BOOL unconnected, int index, IPin** pin) noexcept = 0;
    ZV_INTERFACE_END(ICaptureGraphBuilder2)
};

// Property sets of pins; a capture pin names its category through AMPROPSETID_Pin.
constexpr GUID AMPROPSETID_Pin = guidLiteral("{9B00F101-1567-11D1-B3F1-00AA003761C5}");
// The id within AMPROPSETID_Pin whose value is the pin's category GUID.
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
// The QuerySupported bit that means the property can be read.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;

struct IKsPropertySet : IUnknown {
    virtual HRESULT Set(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data,
                        DWORD dataSize) noexcept = 0;
    // Fills data up to dataSize bytes and reports in returned how many were written; the instance
    // data may be null, with a size of 0.
    virtual HRESULT Get(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data,
                        DWORD dataSize, DWORD* returned) noexcept = 0;
    virtual HRESULT QuerySupported(const GUID& set, DWORD id, DWORD* support) noexcept = 0;
    ZV_INTERFACE_END(IKsPropertySet)
};

// Each moniker from the enumerator binds to the filter of one device in the category.
struct ICreateDevEnum : IUnknown {
    // S_FALSE and no enumerator for an empty category.
    virtual HRESULT CreateClassEnumerator(const GUID& category, IEnumMoniker** monikers,
                                          DWORD flags) noexcept = 0;
    ZV_INTERFACE_END(ICreateDevEnum)
};

struct IAMStreamConfig : IUnknown {
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) noexcept = 0;
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) noexcept = 0;
    // count is the number of entries, and size is the byte size of the caps block that
    // GetStreamCaps fills.
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) noexcept = 0;
    // index runs from 0 to count - 1, and the caller frees each type it receives.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) noexcept = 0;
    ZV_INTERFACE_END(IAMStreamConfig)
};

// The LONG property argument of IAMVideoProcAmp takes these values.
enum VideoProcAmpProperty : LONG {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
};
// Auto lets the device set the property itself, and Manual uses the value given to Set.
constexpr LONG VideoProcAmp_Flags_Auto = 0x1;
constexpr LONG VideoProcAmp_Flags_Manual = 0x2;

struct IAMVideoProcAmp : IUnknown {
    // Gives the allowed range, the step between allowed values, the default, and which flag bits
    // are supported.
    virtual HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                             LONG* flags) noexcept = 0;
    virtual HRESULT Set(LONG property, LONG value, LONG flags) noexcept = 0;
    virtual HRESULT Get(LONG property, LONG* value, LONG* flags) noexcept = 0;
    ZV_INTERFACE_END(IAMVideoProcAmp)
};

enum PhysicalConnectorType : LONG {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_VideoDecoder = 12,
};

// The pins are numbered from 0 on each side, separately. Route connects an output index to an
// input index, and CanRoute tests the pair first. related gives the index of the paired pin on the
// same side.
struct IAMCrossbar : IUnknown {
    virtual HRESULT get_PinCounts(LONG* outputs, LONG* inputs) noexcept = 0;
    virtual HRESULT CanRoute(LONG output, LONG input) noexcept = 0;
    virtual HRESULT Route(LONG output, LONG input) noexcept = 0;
    virtual HRESULT get_IsRoutedTo(LONG output, LONG* input) noexcept = 0;
    virtual HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related,
                                        LONG* physicalType) noexcept = 0;
    ZV_INTERFACE_END(IAMCrossbar)
};

// AnalogVideoStandard bits
constexpr LONG AnalogVideo_None = 0;
// These are bit flags, so get_AvailableTVFormats can combine several: NTSC_M together with PAL_B
// gives 0x11.
constexpr LONG AnalogVideo_NTSC_M = 0x1;
constexpr LONG AnalogVideo_PAL_B = 0x10;
constexpr LONG AnalogVideo_PAL_D = 0x20;
constexpr LONG AnalogVideo_PAL_I = 0x200;
constexpr LONG AnalogVideo_SECAM_D = 0x2000;

struct IAMAnalogVideoDecoder : IUnknown {
    virtual HRESULT get_AvailableTVFormats(LONG* formats) noexcept = 0;
    // Takes exactly one of the standard bits.
    virtual HRESULT put_TVFormat(LONG format) noexcept = 0;
    virtual HRESULT get_TVFormat(LONG* format) noexcept = 0;
    // Tells whether the decoder has locked on to the horizontal sync of the signal.
    virtual HRESULT get_HorizontalLocked(LONG* locked) noexcept = 0;
    virtual HRESULT put_VCRHorizontalLocking(LONG locking) noexcept = 0;
    virtual HRESULT get_VCRHorizontalLocking(LONG* locking) noexcept = 0;
    virtual HRESULT get_NumberOfLines(LONG* lines) noexcept = 0;
    virtual HRESULT put_OutputEnable(LONG enable) noexcept = 0;
    virtual HRESULT get_OutputEnable(LONG* enable) noexcept = 0;
    ZV_INTERFACE_END(IAMAnalogVideoDecoder)
};

// Each GUID in pages names a property page class that the host can create.
struct ISpecifyPropertyPages : IUnknown {
    // pages->pElems is task memory.
    virtual HRESULT GetPages(CAUUID* pages) noexcept = 0;
    ZV_INTERFACE_END(ISpecifyPropertyPages)
};

#undef ZV_INTERFACE_END

} // namespace zv::dshow
