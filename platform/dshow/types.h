// The fixed-layout structures of media types, formats and samples. Every LONG and DWORD is
// 32 bits wide, so the offsets hold on 64-bit builds (checked below).
#pragma once

#include "audio/wave_format.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/unknown.h"

#include <cstddef>
#include <cstdint>

namespace zv::dshow {

using namespace zv::com;

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using REFERENCE_TIME = std::int64_t; // 100 ns units
using WCHAR = char16_t;
using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;

// BOOL is a 32-bit integer, so these are plain integer values rather than bool.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// pbFormat points to cbFormat bytes whose layout formattype names, such as a VIDEOINFOHEADER.
// lSampleSize sits at offset 40 and formattype at 44, after two 16-byte GUIDs and two BOOLs.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

constexpr DWORD BI_RGB = 0;

// The two RECTs take 32 bytes and the two DWORDs 8, so AvgTimePerFrame lands at 40 with no
// padding. bmiHeader follows at 48, and adding its 40 bytes gives 88.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

// Six DWORDs, 24 bytes in all, sit between AvgTimePerFrame and bmiHeader. They move the header
// from 48 to 72 and the total size from 88 to 112.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

// Bits that combine in dwInterlaceFlags.
constexpr DWORD AMINTERLACE_IsInterlaced = 0x1;
constexpr DWORD AMINTERLACE_1FieldPerSample = 0x2;
constexpr DWORD AMINTERLACE_Field1First = 0x4;

using audio::WAVE_FORMAT_IMA_ADPCM;
using audio::WAVE_FORMAT_PCM;
using audio::WAVEFORMATEX;

#pragma pack(push, 2)
// Packing to 2 puts wSamplesPerBlock straight after the 18-byte WAVEFORMATEX, for 20 bytes in all.
struct IMAADPCMWAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wSamplesPerBlock;
};
#pragma pack(pop)

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// tStart lands at 16 after four 32-bit fields, and dwStreamId at 32 after the two 64-bit times.
struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

// dwSampleFlags
constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x01;
// These bits combine in dwSampleFlags.
constexpr DWORD AM_SAMPLE_PREROLL = 0x02;
constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x04;
constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x08;
constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
constexpr DWORD AM_STREAM_MEDIA = 0;

// GetBuffer flags
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;

// The enums are fixed at 32 bits so they keep the width of the LONG values, such as OAFilterState,
// that they are passed as.
enum PIN_DIRECTION : std::int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE : std::int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;

struct IBaseFilter;
struct IFilterGraph;

constexpr std::size_t MAX_PIN_NAME = 128;
constexpr std::size_t MAX_FILTER_NAME = 128;

struct PIN_INFO {
    IBaseFilter* pFilter; // holds a reference
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph; // holds a reference
};

// A list in task memory.
struct CAUUID {
    // cElems counts the GUIDs at pElems, and the caller frees pElems with CoTaskMemFree.
    ULONG cElems;
    GUID* pElems;
};

// These checks fail the build if padding or field widths change the layout on any target.
static_assert(sizeof(RECT) == 16);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(IMAADPCMWAVEFORMAT) == 20);
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);
static_assert(offsetof(AM_MEDIA_TYPE, lSampleSize) == 40);
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, tStart) == 16);
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) == 32);

} // namespace zv::dshow
