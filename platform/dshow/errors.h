// Result codes of the filter graph and its filters.
#pragma once

#include "com/hresult.h"

namespace zv::dshow {

using com::hresult;
using com::HRESULT;

// Failure codes have the high bit set and so do not fit a signed int literal. hresult() turns them
// into HRESULT values for which FAILED holds.
constexpr HRESULT E_ABORT = hresult(0x80004004);
constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);

// Returned by the camera's SetFormat for a type it cannot make.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = hresult(0x80040200);
constexpr HRESULT VFW_E_DUPLICATE_NAME = hresult(0x8004023C);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = hresult(0x80040204);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = hresult(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = hresult(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = hresult(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = hresult(0x8004020A);
// Returned by the virtual camera when a sample cannot hold one frame.
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = hresult(0x8004020D);
constexpr HRESULT VFW_E_BADALIGN = hresult(0x8004020E);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = hresult(0x8004020F);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = hresult(0x80040210);
constexpr HRESULT VFW_E_NOT_COMMITTED = hresult(0x80040211);
constexpr HRESULT VFW_E_SIZENOTSET = hresult(0x80040212);
constexpr HRESULT VFW_E_NO_CLOCK = hresult(0x80040213);
constexpr HRESULT VFW_E_NO_INTERFACE = hresult(0x80040215);
constexpr HRESULT VFW_E_NOT_FOUND = hresult(0x80040216);
constexpr HRESULT VFW_E_CANNOT_CONNECT = hresult(0x80040217);
constexpr HRESULT VFW_E_CANNOT_RENDER = hresult(0x80040218);
constexpr HRESULT VFW_E_NOT_STOPPED = hresult(0x80040224);
// Returned by the camera's SetFormat while its pin is connected.
constexpr HRESULT VFW_E_WRONG_STATE = hresult(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = hresult(0x8004022A);
constexpr HRESULT VFW_E_SAMPLE_REJECTED = hresult(0x8004022B);
constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = hresult(0x8004022C);
constexpr HRESULT VFW_E_TIMEOUT = hresult(0x8004022E);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = hresult(0x80040249);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = hresult(0x80040251);
// Also what a source answers for a buffer size of a major type it does not handle.
constexpr HRESULT VFW_E_NO_TIME_FORMAT_SET = hresult(0x80040248);

constexpr HRESULT E_PROP_SET_UNSUPPORTED = hresult(0x80070492);
// Returned by the camera's picture controls for property numbers outside its table.
constexpr HRESULT E_PROP_ID_UNSUPPORTED = hresult(0x80070490);

// Success codes have the high bit clear and need no wrapping. SUCCEEDED holds for them although
// they are not S_OK, so a caller that must tell them apart, such as one ending a GetMediaType loop
// on VFW_S_NO_MORE_ITEMS, has to compare with S_OK.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_S_CANT_CUE = 0x00040268;
constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;

} // namespace zv::dshow
