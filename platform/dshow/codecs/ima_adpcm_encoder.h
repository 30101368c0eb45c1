// "IMA ADPCM": an audio compressor from 16-bit PCM (mono or stereo) to WAVE_FORMAT_IMA_ADPCM, in
// whole blocks; input that does not fill a block waits for the next sample.
#pragma once

#include "dshow/base/transform.h"

#include <cstdint>
#include <vector>

namespace zv::dshow {

constexpr GUID CLSID_ImaAdpcmEncoder = guidLiteral("{7A1D3B53-6C4E-4F8A-9D21-3E5B7C9A0F61}");

// Block size 256 bytes per channel, doubled for every 11025 samples a second above the first.
IMAADPCMWAVEFORMAT imaAdpcmFormat(WORD channels, DWORD samplesPerSecond);

// The coder's state of one channel, carried from block to block.
struct ImaChannel {
    int predictor = 0;
    int stepIndex = 0;
};
// Encodes samplesPerBlock frames of interleaved PCM into one block of blockAlign bytes.
void encodeImaBlock(const std::int16_t* pcm, WORD channels, WORD samplesPerBlock, ImaChannel* state,
                    BYTE* block);

class ImaAdpcmEncoder : public CTransformFilter {
public:
    ImaAdpcmEncoder();
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    // Gathers PCM and delivers every whole block, stamped by the samples encoded before it.
    HRESULT Receive(IMediaSample* sample) override;

private:
    IMAADPCMWAVEFORMAT format_{};
    std::vector<std::int16_t> pending_;
    ImaChannel state_[2];
    LONGLONG framesDelivered_ = 0;
    REFERENCE_TIME firstStart_ = 0;
    bool started_ = false;
};

} // namespace zv::dshow
