// "Xvid MPEG-4 Codec": a video compressor on xvidcore. YUY2 or RGB24 in, MPEG-4 part 2 ('XVID')
// out, one output frame for each input frame (no B-frames), key frames marked as sync points.
#pragma once

#include "dshow/base/transform.h"

namespace zv::dshow {

constexpr GUID CLSID_XvidEncoder = guidLiteral("{7A1D3B52-6C4E-4F8A-9D21-3E5B7C9A0F61}");

class XvidEncoder : public CTransformFilter {
public:
    XvidEncoder();
    ~XvidEncoder() override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

    static constexpr int BitsPerSecond = 2'000'000;
    static constexpr int KeyFrameInterval = 250;

private:
    void* encoder_ = nullptr;
};

} // namespace zv::dshow
