/*
 * Forwards every IMediaSeeking and IMediaPosition call made on a filter to the peer of the
 * filter's input pin. Each forwarding method expands a macro into a call to upstream. upstream
 * asks the pin for its current peer, queries that peer for the interface, and invokes the same
 * method with the same arguments, returning the peer's result unchanged. The pin pointer set in
 * the constructor is the only state, and nothing is cached between calls, so a reconnection takes
 * effect at the next call. In this file only the IDispatch type count is answered without going
 * upstream.
 */
#include "dshow/base/pos_pass_thru.h"

namespace zv::dshow {

// A null pin reports E_POINTER through hr when hr is given, but the object is still built; every
// forwarded call on it then returns VFW_E_NOT_CONNECTED.
CPosPassThru::CPosPassThru(const WCHAR* name, IUnknown* outer, HRESULT* hr, IPin* pin)
    : CUnknown(name, outer, hr), m_pPin(pin) {
    if (!pin && hr)
        *hr = E_POINTER;
}

HRESULT CPosPassThru::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    // Both seeking interfaces are returned as casts of this object, so a caller holding either
    // shares the same reference count.
    if (iid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    // IDispatch is handed out as the IMediaPosition base, whose vtable carries the IDispatch
    // methods implemented by this class.
    if (iid == IID_IMediaPosition || iid == com::IID_IDispatch)
        return GetInterface(static_cast<IMediaPosition*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The peer is looked up on every call. A failing ConnectedTo (no peer) gives VFW_E_NOT_CONNECTED,
// and a peer without the interface gives E_NOTIMPL. Any other result, failures included, is the
// peer's own.
template <class Interface, class Call>
HRESULT CPosPassThru::upstream(const IID& iid, Call call) {
    ComPtr<IPin> connected;
    if (!m_pPin || FAILED(m_pPin->ConnectedTo(connected.put())))
        return VFW_E_NOT_CONNECTED;
    ComPtr<Interface> target;
    // The peer is queried by the iid passed in, which must match Interface or the cast target
    // pointer would have the wrong type.
    if (FAILED(connected.query(iid, target)))
        return E_NOTIMPL;
    return call(target.get());
}

// The lambda captures the method's arguments by reference and passes them straight through. Each
// expansion is the whole body of a method and returns from it.
#define ZV_SEEKING(method, ...)                                                                              \
    return upstream<IMediaSeeking>(IID_IMediaSeeking,                                                        \
                                   [&](IMediaSeeking* peer) { return peer->method(__VA_ARGS__); })
#define ZV_POSITION(method, ...)                                                                             \
    return upstream<IMediaPosition>(IID_IMediaPosition,                                                      \
                                    [&](IMediaPosition* peer) { return peer->method(__VA_ARGS__); })

HRESULT CPosPassThru::GetCapabilities(DWORD* capabilities) noexcept {
    ZV_SEEKING(GetCapabilities, capabilities);
}
HRESULT CPosPassThru::CheckCapabilities(DWORD* capabilities) noexcept {
    ZV_SEEKING(CheckCapabilities, capabilities);
}
HRESULT CPosPassThru::IsFormatSupported(const GUID* format) noexcept {
    ZV_SEEKING(IsFormatSupported, format);
}
HRESULT CPosPassThru::QueryPreferredFormat(GUID* format) noexcept {
    ZV_SEEKING(QueryPreferredFormat, format);
}
HRESULT CPosPassThru::GetTimeFormat(GUID* format) noexcept {
    ZV_SEEKING(GetTimeFormat, format);
}
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* format) noexcept {
    ZV_SEEKING(IsUsingTimeFormat, format);
}
HRESULT CPosPassThru::SetTimeFormat(const GUID* format) noexcept {
    ZV_SEEKING(SetTimeFormat, format);
}
HRESULT CPosPassThru::GetDuration(LONGLONG* duration) noexcept {
    ZV_SEEKING(GetDuration, duration);
}
HRESULT CPosPassThru::GetStopPosition(LONGLONG* stop) noexcept {
    ZV_SEEKING(GetStopPosition, stop);
}
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* current) noexcept {
    ZV_SEEKING(GetCurrentPosition, current);
}
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat) noexcept {
    ZV_SEEKING(ConvertTimeFormat, target, targetFormat, source, sourceFormat);
}
HRESULT CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                   DWORD stopFlags) noexcept {
    ZV_SEEKING(SetPositions, current, currentFlags, stop, stopFlags);
}
HRESULT CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) noexcept {
    ZV_SEEKING(GetPositions, current, stop);
}
HRESULT CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) noexcept {
    ZV_SEEKING(GetAvailable, earliest, latest);
}
HRESULT CPosPassThru::SetRate(double rate) noexcept {
    ZV_SEEKING(SetRate, rate);
}
HRESULT CPosPassThru::GetRate(double* rate) noexcept {
    ZV_SEEKING(GetRate, rate);
}
HRESULT CPosPassThru::GetPreroll(LONGLONG* preroll) noexcept {
    ZV_SEEKING(GetPreroll, preroll);
}

// Zero type infos matches GetTypeInfo, GetIDsOfNames and Invoke all returning E_NOTIMPL; a null
// count gives E_POINTER.
HRESULT CPosPassThru::GetTypeInfoCount(std::uint32_t* count) noexcept {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT CPosPassThru::get_Duration(REFTIME* length) noexcept {
    ZV_POSITION(get_Duration, length);
}
HRESULT CPosPassThru::put_CurrentPosition(REFTIME time) noexcept {
    ZV_POSITION(put_CurrentPosition, time);
}
HRESULT CPosPassThru::get_CurrentPosition(REFTIME* time) noexcept {
    ZV_POSITION(get_CurrentPosition, time);
}
HRESULT CPosPassThru::get_StopTime(REFTIME* time) noexcept {
    ZV_POSITION(get_StopTime, time);
}
HRESULT CPosPassThru::put_StopTime(REFTIME time) noexcept {
    ZV_POSITION(put_StopTime, time);
}
HRESULT CPosPassThru::get_PrerollTime(REFTIME* time) noexcept {
    ZV_POSITION(get_PrerollTime, time);
}
HRESULT CPosPassThru::put_PrerollTime(REFTIME time) noexcept {
    ZV_POSITION(put_PrerollTime, time);
}
HRESULT CPosPassThru::put_Rate(double rate) noexcept {
    ZV_POSITION(put_Rate, rate);
}
HRESULT CPosPassThru::get_Rate(double* rate) noexcept {
    ZV_POSITION(get_Rate, rate);
}
HRESULT CPosPassThru::CanSeekForward(LONG* can) noexcept {
    ZV_POSITION(CanSeekForward, can);
}
HRESULT CPosPassThru::CanSeekBackward(LONG* can) noexcept {
    ZV_POSITION(CanSeekBackward, can);
}

#undef ZV_SEEKING
#undef ZV_POSITION

} // namespace zv::dshow
