#include "dshow/media_type.h"

#include "com/task_memory.h"

#include <cstring>

namespace zv::dshow {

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
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    if (source->cbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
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
    if (type && FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

namespace {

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
        if (type.cbFormat < sizeof(WAVEFORMATEX))
            return false;
        WAVEFORMATEX wave;
        std::memcpy(&wave, type.pbFormat, sizeof wave);
        return wave.nChannels > 0 && wave.nSamplesPerSec > 0 && wave.nBlockAlign > 0 &&
               type.cbFormat >= sizeof(WAVEFORMATEX) + wave.cbSize;
    }
    return true;
}

const BITMAPINFOHEADER* bitmapHeader(const AM_MEDIA_TYPE& type) {
    if (!type.pbFormat)
        return nullptr;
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

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{} {
    if (FAILED(CopyMediaType(this, &type)))
        InitMediaType();
}

CMediaType::CMediaType(const CMediaType& type) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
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
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    const auto matches = [](const GUID& wanted, const GUID& have) {
        return wanted == GUID_NULL || wanted == have;
    };
    if (!matches(partial->majortype, majortype) || !matches(partial->subtype, subtype))
        return false;
    if (partial->formattype == GUID_NULL)
        return true;
    return formattype == partial->formattype && cbFormat == partial->cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, partial->pbFormat, cbFormat) == 0);
}

bool CMediaType::SetFormat(const BYTE* format, ULONG size) {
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
    if (cbFormat >= size) {
        cbFormat = size;
        return pbFormat;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block)
        return nullptr;
    std::memset(block, 0, size);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = size;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG size) {
    if (size <= cbFormat) {
        cbFormat = size;
        return pbFormat;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemRealloc(pbFormat, size));
    if (!block)
        return nullptr;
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
    bFixedSizeSamples = size ? TRUE : FALSE;
}

void CMediaType::InitMediaType() {
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

} // namespace zv::dshow
