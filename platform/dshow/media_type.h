// Media types that own their format block (task memory, as every AM_MEDIA_TYPE's).
#pragma once

#include "dshow/types.h"
#include "dshow/uuids.h"

namespace zv::dshow {

// Frees the format block and the held object; the structure itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a media type made in task memory (as GetFormat and GetMediaType hand out), null allowed.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// A deep copy into target (whose old contents are not freed); E_OUTOFMEMORY when it cannot be made.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A deep copy in task memory, for DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

// Whether the format block is long enough for its format type and its sizes are positive.
bool hasValidFormat(const AM_MEDIA_TYPE& type);
// The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 block, else null.
const BITMAPINFOHEADER* bitmapHeader(const AM_MEDIA_TYPE& type);
BITMAPINFOHEADER* bitmapHeader(AM_MEDIA_TYPE& type);
// The average frame time of a video format block, else 0.
REFERENCE_TIME averageTimePerFrame(const AM_MEDIA_TYPE& type);

class CMediaType;
// Uncompressed video (YUY2, RGB24, RGB32) in a FORMAT_VideoInfo block, rows 4-byte aligned.
CMediaType videoMediaType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime);
// A compressed video type (biCompression the FourCC of the subtype).
CMediaType compressedVideoMediaType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime,
                                    DWORD maxFrameBytes);
// Audio in a FORMAT_WaveFormatEx block; extra bytes follow the header (cbSize).
CMediaType audioMediaType(const WAVEFORMATEX& format, const BYTE* extra = nullptr, WORD extraSize = 0);
WAVEFORMATEX pcmFormat(WORD channels, DWORD samplesPerSecond, WORD bits);
// The wave header of a FORMAT_WaveFormatEx type, else null.
const WAVEFORMATEX* waveFormat(const AM_MEDIA_TYPE& type);
// Bytes a row of an uncompressed bitmap takes.
LONG bitmapStride(const BITMAPINFOHEADER& header);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    ~CMediaType();

    // Major, sub and format types and the format bytes are equal.
    bool operator==(const CMediaType& other) const;
    bool MatchesPartial(const CMediaType* partial) const; // GUID_NULL fields match anything

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of size bytes (false when out of memory).
    bool SetFormat(const BYTE* format, ULONG size);
    // A format block of size bytes: the old one when big enough, else a new zeroed one; null on failure.
    BYTE* AllocFormatBuffer(ULONG size);
    BYTE* ReallocFormatBuffer(ULONG size);
    void ResetFormatBuffer();
    void SetSampleSize(ULONG size);
    ULONG GetSampleSize() const { return lSampleSize; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    bool IsValid() const { return majortype != GUID_NULL; }
    void InitMediaType();
};

} // namespace zv::dshow
