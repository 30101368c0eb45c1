// Seeking for a filter that only passes its stream on: every call goes to the output pin upstream
// of the filter's input pin (E_NOTIMPL when that pin cannot seek, VFW_E_NOT_CONNECTED while the
// input is unconnected).
#pragma once

#include "dshow/base/unknown.h"
#include "dshow/interfaces.h"

namespace zv::dshow {

// Answers IMediaSeeking, IMediaPosition and IDispatch itself and leaves every other interface to
// CUnknown. The IDispatch side offers no type information and no late-bound calls, so only the
// vtable methods are usable. All seeking and position methods are pass-throughs with no local
// state beyond the pin.
class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // pin: the filter's input pin (not referenced; it lives as long as the filter).
    CPosPassThru(const WCHAR* name, IUnknown* outer, HRESULT* hr, IPin* pin);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT GetCapabilities(DWORD* capabilities) noexcept override;
    HRESULT CheckCapabilities(DWORD* capabilities) noexcept override;
    HRESULT IsFormatSupported(const GUID* format) noexcept override;
    HRESULT QueryPreferredFormat(GUID* format) noexcept override;
    HRESULT GetTimeFormat(GUID* format) noexcept override;
    HRESULT IsUsingTimeFormat(const GUID* format) noexcept override;
    HRESULT SetTimeFormat(const GUID* format) noexcept override;
    HRESULT GetDuration(LONGLONG* duration) noexcept override;
    HRESULT GetStopPosition(LONGLONG* stop) noexcept override;
    HRESULT GetCurrentPosition(LONGLONG* current) noexcept override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) noexcept override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) noexcept override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) noexcept override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) noexcept override;
    HRESULT SetRate(double rate) noexcept override;
    HRESULT GetRate(double* rate) noexcept override;
    HRESULT GetPreroll(LONGLONG* preroll) noexcept override;

    // IDispatch: no type information.
    HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
    // GetTypeInfo, GetIDsOfNames and Invoke refuse with E_NOTIMPL and leave their out parameters
    // untouched.
    HRESULT GetTypeInfo(std::uint32_t, com::LCID, com::ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char16_t* const*, std::uint32_t, com::LCID,
                          com::DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(com::DISPID, const IID&, com::LCID, std::uint16_t, com::DISPPARAMS*, com::VARIANT*,
                   com::EXCEPINFO*, std::uint32_t*) noexcept override {
        return E_NOTIMPL;
    }
    // The IMediaPosition methods work in REFTIME and are passed to the peer's IMediaPosition
    // unchanged. No conversion to or from the IMediaSeeking units is made here, so a peer that
    // supports only IMediaSeeking gets E_NOTIMPL for these.
    HRESULT get_Duration(REFTIME* length) noexcept override;
    HRESULT put_CurrentPosition(REFTIME time) noexcept override;
    HRESULT get_CurrentPosition(REFTIME* time) noexcept override;
    HRESULT get_StopTime(REFTIME* time) noexcept override;
    HRESULT put_StopTime(REFTIME time) noexcept override;
    HRESULT get_PrerollTime(REFTIME* time) noexcept override;
    HRESULT put_PrerollTime(REFTIME time) noexcept override;
    HRESULT put_Rate(double rate) noexcept override;
    HRESULT get_Rate(double* rate) noexcept override;
    HRESULT CanSeekForward(LONG* can) noexcept override;
    HRESULT CanSeekBackward(LONG* can) noexcept override;

private:
    // Resolves the input pin's peer, queries it for Interface by iid and applies call to it.
    // Whatever call returns is returned as is.
    template <class Interface, class Call>
    HRESULT upstream(const IID& iid, Call call);
    // May be null; it is never reassigned after construction.
    IPin* m_pPin;
};

} // namespace zv::dshow
