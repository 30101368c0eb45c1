/*
 * Manages DirectShow media type descriptions whose format blocks live in COM task memory, both as
 * free functions on plain AM_MEDIA_TYPE structures and through CMediaType, which owns its block
 * and frees it on destruction or reassignment. Copies are always deep: CopyMediaType allocates a
 * fresh block and AddRefs pUnk, and FreeMediaType undoes both. The validity and lookup helpers
 * check cbFormat against the structure size of the format type before any cast into pbFormat. The
 * factory functions build video and audio types by filling a header locally and copying it in
 * through SetFormat or AllocFormatBuffer.
 */
#include "dshow/media_type.h"

#include "com/task_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zv::dshow {

// Fields are cleared after freeing, so a second call on the same structure frees nothing twice;
// pUnk is nulled before Release runs.
void FreeMediaType(AM_MEDIA_TYPE& type) {
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk)
        std::exchange(type.pUnk, nullptr)->Release();
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return;
    // Contents go first, since the structure holding pbFormat and pUnk is freed right after.
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    // The structure copy above left pbFormat pointing at the source's block; it is replaced here
    // by a new block, or by null when cbFormat is zero.
    if (source->cbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            // On failure pUnk is cleared because it has not been AddRef'd, so freeing target later
            // releases nothing.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->pbFormat = nullptr;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    // Allocation failure returns null as is; a failed copy frees the uninitialised structure so
    // that nothing leaks.
    if (type && FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

namespace {

// Height may be negative but not zero; width and bit count must be positive.
bool validBitmap(const BITMAPINFOHEADER& header) {
    return header.biWidth > 0 && header.biHeight != 0 && header.biBitCount > 0;
}

} // namespace

bool hasValidFormat(const AM_MEDIA_TYPE& type) {
    if (type.cbFormat && !type.pbFormat)
        return false;
    if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2) {
        const auto* header = bitmapHeader(type);
        return header && validBitmap(*header) && averageTimePerFrame(type) >= 0;
    }
    if (type.formattype == FORMAT_WaveFormatEx) {
        // WAVEFORMATEX is 18 bytes, so a block shorter than that cannot be read at all.
        if (type.cbFormat < sizeof(WAVEFORMATEX))
            return false;
        WAVEFORMATEX wave;
        std::memcpy(&wave, type.pbFormat, sizeof wave);
        // The header's cbSize extra bytes must also fit: with cbSize 22, cbFormat must be at least
        // 18 + 22 = 40.
        return wave.nChannels > 0 && wave.nSamplesPerSec > 0 && wave.nBlockAlign > 0 &&
               type.cbFormat >= sizeof(WAVEFORMATEX) + wave.cbSize;
    }
    // Format types not checked above are accepted without inspecting the block.
    return true;
}

const BITMAPINFOHEADER* bitmapHeader(const AM_MEDIA_TYPE& type) {
    if (!type.pbFormat)
        return nullptr;
    // Each header type is checked against its own size, because VIDEOINFOHEADER2 is longer than
    // VIDEOINFOHEADER.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

BITMAPINFOHEADER* bitmapHeader(AM_MEDIA_TYPE& type) {
    return const_cast<BITMAPINFOHEADER*>(bitmapHeader(static_cast<const AM_MEDIA_TYPE&>(type)));
}

REFERENCE_TIME averageTimePerFrame(const AM_MEDIA_TYPE& type) {
    // A non-null header means the type is VideoInfo or VideoInfo2 and the block is long enough to
    // read the frame time.
    if (!bitmapHeader(type))
        return 0;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame; // same place in both
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    majortype = *majorType;
}

// When the copy fails, the object falls back to the default empty type rather than keeping a
// half-filled one.
CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{} {
    if (FAILED(CopyMediaType(this, &type)))
        InitMediaType();
}

CMediaType::CMediaType(const CMediaType& type) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    // Without this guard, FreeMediaType would free the very block that is about to be copied.
    if (&type != this) {
        FreeMediaType(*this);
        if (FAILED(CopyMediaType(this, &type)))
            InitMediaType();
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

bool CMediaType::operator==(const CMediaType& other) const {
    // Sample size, sample flags and pUnk are not compared; format bytes are compared only when the
    // lengths match and are non-zero.
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    // A GUID_NULL in partial acts as a wildcard for that field.
    const auto matches = [](const GUID& wanted, const GUID& have) {
        return wanted == GUID_NULL || wanted == have;
    };
    if (!matches(partial->majortype, majortype) || !matches(partial->subtype, subtype))
        return false;
    // A null format type in partial skips the format block entirely; otherwise type, length and
    // bytes must all match exactly.
    if (partial->formattype == GUID_NULL)
        return true;
    return formattype == partial->formattype && cbFormat == partial->cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, partial->pbFormat, cbFormat) == 0);
}

bool CMediaType::SetFormat(const BYTE* format, ULONG size) {
    // A size of zero makes AllocFormatBuffer reset the block and return null, which still counts
    // as success.
    if (!AllocFormatBuffer(size) && size)
        return false;
    if (size)
        std::memcpy(pbFormat, format, size);
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG size) {
    if (size == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    // A block that is already big enough is reused as is, so its old bytes are not zeroed and it
    // is not shrunk in memory.
    if (cbFormat >= size) {
        cbFormat = size;
        return pbFormat;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block)
        return nullptr;
    std::memset(block, 0, size);
    // The old block is freed only after the new one exists, so a failed allocation leaves the type
    // unchanged.
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = size;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG size) {
    // Shrinking only lowers cbFormat; the allocation keeps its size.
    if (size <= cbFormat) {
        cbFormat = size;
        return pbFormat;
    }
    // CoTaskMemRealloc keeps the old bytes and leaves the old block intact when it fails.
    auto* block = static_cast<BYTE*>(CoTaskMemRealloc(pbFormat, size));
    if (!block)
        return nullptr;
    // Only the grown tail is zeroed: growing from 10 to 16 bytes clears bytes 10 to 15.
    std::memset(block + cbFormat, 0, size - cbFormat);
    pbFormat = block;
    cbFormat = size;
    return block;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::SetSampleSize(ULONG size) {
    lSampleSize = size;
    // A size of zero marks samples as variable-sized.
    bFixedSizeSamples = size ? TRUE : FALSE;
}

void CMediaType::InitMediaType() {
    // The old block and pUnk are released before the zeroing drops the pointers to them.
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

LONG bitmapStride(const BITMAPINFOHEADER& header) {
    // Rows round up to a multiple of 4 bytes: width 5 at 24 bits gives 15 + 3 = 18, masked to 16.
    return (header.biWidth * header.biBitCount / 8 + 3) & ~3;
}

namespace {

CMediaType videoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime, WORD bits,
                     DWORD compression, DWORD imageBytes) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = frameTime;
    // One plane, the given bits and compression, biSizeImage set to imageBytes, and resolution and
    // palette fields left at zero.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, compression, imageBytes, 0, 0, 0, 0};
    info.rcSource = {0, 0, width, height};
    info.rcTarget = info.rcSource;
    // Bits per second, from 100-ns frame units: 1000 bytes at frameTime 10,000,000 gives 8000; the
    // result is capped to fit a DWORD.
    if (frameTime > 0)
        info.dwBitRate =
            static_cast<DWORD>(std::min<LONGLONG>(imageBytes * 8LL * 10'000'000 / frameTime, 0xFFFFFFFF));
    type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    type.SetSampleSize(imageBytes);
    return type;
}

} // namespace

CMediaType videoMediaType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime) {
    // Any subtype other than RGB24 or RGB32 is treated as a 16-bit packed format.
    const WORD bits = subtype == MEDIASUBTYPE_RGB24 ? 24 : subtype == MEDIASUBTYPE_RGB32 ? 32 : 16;
    // 16-bit formats use the subtype's first GUID field as biCompression, while the RGB subtypes
    // use BI_RGB.
    const DWORD compression = bits == 16 ? subtype.Data1 : BI_RGB;
    BITMAPINFOHEADER header{};
    header.biWidth = width;
    header.biBitCount = bits;
    // Image size uses the absolute height, so a negative height gives the same size: YUY2 at
    // 640x480 is 1280 * 480 = 614,400 bytes.
    const auto bytes = static_cast<DWORD>(bitmapStride(header) * std::abs(height));
    return videoType(subtype, width, height, frameTime, bits, compression, bytes);
}

CMediaType compressedVideoMediaType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime,
                                    DWORD maxFrameBytes) {
    CMediaType type = videoType(subtype, width, height, frameTime, 12, subtype.Data1, maxFrameBytes);
    // This runs after videoType, whose SetSampleSize set fixed-size samples for a non-zero
    // maxFrameBytes; maxFrameBytes stays as the sample size.
    type.bFixedSizeSamples = FALSE;
    type.SetTemporalCompression(TRUE);
    return type;
}

CMediaType audioMediaType(const WAVEFORMATEX& format, const BYTE* extra, WORD extraSize) {
    CMediaType type(&MEDIATYPE_Audio);
    const GUID subtype = fourccSubtype(format.wFormatTag);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // If allocation fails, the type keeps its audio GUIDs but has no format block.
    BYTE* block = type.AllocFormatBuffer(sizeof(WAVEFORMATEX) + extraSize);
    if (block) {
        WAVEFORMATEX header = format;
        // cbSize is overwritten with extraSize so that the header agrees with the block length
        // that hasValidFormat checks.
        header.cbSize = extraSize;
        std::memcpy(block, &header, sizeof header);
        if (extraSize)
            std::memcpy(block + sizeof header, extra, extraSize);
    }
    type.SetSampleSize(format.nBlockAlign);
    return type;
}

WAVEFORMATEX pcmFormat(WORD channels, DWORD samplesPerSecond, WORD bits) {
    // Block alignment is bytes per frame: 2 channels at 16 bits give 4, and at 44100 Hz the
    // average rate is 176,400 bytes per second.
    const auto align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, samplesPerSecond, samplesPerSecond * align, align, bits, 0};
}

const WAVEFORMATEX* waveFormat(const AM_MEDIA_TYPE& type) {
    // The length check guarantees the whole header lies inside the block before the cast.
    if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

} // namespace zv::dshow
