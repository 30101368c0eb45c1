// Identifiers of media types, formats, categories, classes and interfaces.
#pragma once

#include "com/guid.h"

namespace zv::dshow {

using com::GUID;
using com::guidLiteral;

// A FourCC or wave format tag as a media subtype: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
constexpr GUID fourccSubtype(std::uint32_t code) {
    // Only Data1 differs between FourCC-based identifiers. Starting from this template with Data1
    // zero and overwriting it keeps the other three fields fixed. The function is constexpr, so
    // the subtypes below are built at compile time.
    GUID guid = guidLiteral("{00000000-0000-0010-8000-00AA00389B71}");
    // The code goes in whole: a numeric tag such as 0x0011 below fills only the low bits of Data1,
    // while a FourCC fills all four bytes.
    guid.Data1 = code;
    return guid;
}
// The parameter is a reference to exactly five chars, four letters and a literal's terminating
// zero, so fourcc("YUV") or fourcc("YUYV2") does not compile.
constexpr std::uint32_t fourcc(const char (&text)[5]) {
    // The first character goes in the lowest byte: "ABCD" gives 0x41 | 0x42 << 8 | 0x43 << 16 |
    // 0x44 << 24 = 0x44434241. Each char passes through uint8_t first, so where char is signed a
    // byte above 0x7F is not sign-extended over the higher bytes.
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// Major types
constexpr GUID MEDIATYPE_Video = guidLiteral("{73646976-0000-0010-8000-00AA00389B71}");
// Audio and Interleaved, like Video, share the last three fields of fourccSubtype's template, so
// each equals fourccSubtype of its own Data1. The stream and analog types below have other bases
// and cannot be built that way.
constexpr GUID MEDIATYPE_Audio = guidLiteral("{73647561-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIATYPE_Interleaved = guidLiteral("{73766169-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIATYPE_Stream = guidLiteral("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIATYPE_AnalogVideo = guidLiteral("{0482DDE1-7817-11CF-8A03-00AA006ECB65}");
constexpr GUID MEDIATYPE_AnalogAudio = guidLiteral("{0482DEE1-7817-11CF-8A03-00AA006ECB65}");

// Subtypes
constexpr GUID MEDIASUBTYPE_RGB8 = guidLiteral("{E436EB7A-524F-11CE-9F53-0020AF0BA770}");
// The RGB subtypes and Avi have no FourCC form and are written out in full.
constexpr GUID MEDIASUBTYPE_RGB24 = guidLiteral("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_RGB32 = guidLiteral("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
// These are built from text at compile time, and the static_assert below checks one of them
// against its written form.
constexpr GUID MEDIASUBTYPE_YUY2 = fourccSubtype(fourcc("YUY2"));
constexpr GUID MEDIASUBTYPE_YVYU = fourccSubtype(fourcc("YVYU"));
constexpr GUID MEDIASUBTYPE_XVID = fourccSubtype(fourcc("XVID"));
// A numeric tag goes straight into Data1, without fourcc, which takes only four-character text.
constexpr GUID MEDIASUBTYPE_PCM = fourccSubtype(0x0001);
constexpr GUID MEDIASUBTYPE_IMA_ADPCM = fourccSubtype(0x0011);
constexpr GUID MEDIASUBTYPE_Avi = guidLiteral("{E436EB88-524F-11CE-9F53-0020AF0BA770}");
// Compilation fails if the byte order of fourcc and fourccSubtype ever stops matching the written
// form of a FourCC subtype.
static_assert(MEDIASUBTYPE_YUY2 == guidLiteral("{32595559-0000-0010-8000-00AA00389B71}"));

// Format types
constexpr GUID FORMAT_None = guidLiteral("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
// A format type says which structure a media type's format block holds. VideoInfo and VideoInfo2
// are separate identifiers, so code that parses both must test for each.
constexpr GUID FORMAT_VideoInfo = guidLiteral("{05589F80-C356-11CE-BF01-00AA0055595A}");
constexpr GUID FORMAT_VideoInfo2 = guidLiteral("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
constexpr GUID FORMAT_WaveFormatEx = guidLiteral("{05589F81-C356-11CE-BF01-00AA0055595A}");
constexpr GUID GUID_NULL{};

// Pin categories and search directions of the capture graph builder
constexpr GUID PIN_CATEGORY_CAPTURE = guidLiteral("{FB6C4281-0353-11D1-905F-0000C0CC16BA}");
// Capture and preview name pin categories. The two LOOK_ values go in the same category argument
// of the capture graph builder's searches, to restrict a search to one direction from the starting
// filter.
constexpr GUID PIN_CATEGORY_PREVIEW = guidLiteral("{FB6C4282-0353-11D1-905F-0000C0CC16BA}");
constexpr GUID LOOK_UPSTREAM_ONLY = guidLiteral("{AC798BE0-98E3-11D1-B3F1-00AA003761C5}");
constexpr GUID LOOK_DOWNSTREAM_ONLY = guidLiteral("{AC798BE1-98E3-11D1-B3F1-00AA003761C5}");

// Device categories
constexpr GUID CLSID_VideoInputDeviceCategory = guidLiteral("{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
// These categories are given to the system device enumerator, created with CLSID_SystemDeviceEnum
// and used through ICreateDevEnum, to list the installed devices or compressors of one kind.
constexpr GUID CLSID_AudioInputDeviceCategory = guidLiteral("{33D9A762-90C8-11D0-BD43-00A0C911CE86}");
constexpr GUID CLSID_AudioRendererCategory = guidLiteral("{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}");
constexpr GUID CLSID_VideoCompressorCategory = guidLiteral("{33D9A760-90C8-11D0-BD43-00A0C911CE86}");
constexpr GUID CLSID_AudioCompressorCategory = guidLiteral("{33D9A761-90C8-11D0-BD43-00A0C911CE86}");

// Classes
constexpr GUID CLSID_SystemDeviceEnum = guidLiteral("{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}");
// Class identifiers for creating COM objects; each creation call pairs one with an interface
// identifier from the list below.
constexpr GUID CLSID_FilterGraph = guidLiteral("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID CLSID_CaptureGraphBuilder2 = guidLiteral("{BF87B6E1-8C27-11D0-B3F0-00AA003761C5}");
constexpr GUID CLSID_SystemClock = guidLiteral("{E436EBB1-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID CLSID_AudioRender = guidLiteral("{E30629D1-27E5-11CE-875D-00608CB78066}");
constexpr GUID CLSID_VideoRenderer = guidLiteral("{70E102B0-5556-11CE-97C0-00AA0055595A}");
constexpr GUID CLSID_AviDest = guidLiteral("{E2510970-F137-11CE-8B67-00AA00A3F1A6}");
constexpr GUID CLSID_FileWriter = guidLiteral("{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}");

// Interfaces
constexpr GUID IID_IPersist = guidLiteral("{0000010C-0000-0000-C000-000000000046}");
constexpr GUID IID_IPersistStream = guidLiteral("{00000109-0000-0000-C000-000000000046}");
constexpr GUID IID_IStream = guidLiteral("{0000000C-0000-0000-C000-000000000046}");
constexpr GUID IID_IEnumMoniker = guidLiteral("{00000102-0000-0000-C000-000000000046}");
constexpr GUID IID_IPin = guidLiteral("{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IEnumPins = guidLiteral("{56A86892-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IEnumFilters = guidLiteral("{56A86893-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IBaseFilter = guidLiteral("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IReferenceClock = guidLiteral("{56A86897-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaFilter = guidLiteral("{56A86899-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaSample = guidLiteral("{56A8689A-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMemAllocator = guidLiteral("{56A8689C-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMemInputPin = guidLiteral("{56A8689D-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IFilterGraph = guidLiteral("{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IGraphBuilder = guidLiteral("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaControl = guidLiteral("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaPosition = guidLiteral("{56A868B2-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IBasicAudio = guidLiteral("{56A868B3-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IVideoWindow = guidLiteral("{56A868B4-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaEvent = guidLiteral("{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaEventSink = guidLiteral("{56A868A2-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IMediaEventEx = guidLiteral("{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
constexpr GUID IID_IEnumMediaTypes = guidLiteral("{89C31040-846B-11CE-97D3-00AA0055595A}");
constexpr GUID IID_IMediaSample2 = guidLiteral("{36B73884-C2C8-11CF-8B46-00805F6CEF60}");
constexpr GUID IID_IMediaSeeking = guidLiteral("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
// This differs from CLSID_CaptureGraphBuilder2 above: the class identifier creates the object, and
// this one asks it for the interface.
constexpr GUID IID_ICaptureGraphBuilder2 = guidLiteral("{93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D}");
constexpr GUID IID_ICreateDevEnum = guidLiteral("{29840822-5B84-11D0-BD3B-00A0C911CE86}");
constexpr GUID IID_IAMStreamConfig = guidLiteral("{C6E13340-30AC-11D0-A18C-00A0C9118956}");
constexpr GUID IID_IAMAnalogVideoDecoder = guidLiteral("{C6E13350-30AC-11D0-A18C-00A0C9118956}");
constexpr GUID IID_IAMVideoProcAmp = guidLiteral("{C6E13360-30AC-11D0-A18C-00A0C9118956}");
constexpr GUID IID_IAMCrossbar = guidLiteral("{C6E13380-30AC-11D0-A18C-00A0C9118956}");
constexpr GUID IID_ISpecifyPropertyPages = guidLiteral("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
constexpr GUID IID_IKsPropertySet = guidLiteral("{31EFAC30-515C-11D0-A9AA-00AA0061BE93}");
constexpr GUID IID_IFileSinkFilter = guidLiteral("{A2104830-7C70-11CF-8BCE-00AA00A3F1A6}");

} // namespace zv::dshow
