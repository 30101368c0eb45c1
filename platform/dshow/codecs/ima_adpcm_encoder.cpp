/*
 * Encodes 16-bit PCM into IMA ADPCM as a CTransformFilter. Receive overrides the base path:
 * incoming samples are appended to pending_, and each whole block of wSamplesPerBlock frames is
 * encoded by encodeImaBlock into output buffers that get times counted from the first input
 * sample. The per-channel predictor and step index in state_ carry over from block to block and
 * are reset, with the pending data and the frame count, by StartStreaming. imaAdpcmFormat derives
 * the block layout that media-type negotiation, buffer sizing and encoding all use.
 */
#include "dshow/codecs/ima_adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zv::dshow {
namespace {

constexpr std::array<int, 89> StepSizes{
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the three magnitude bits of a code, ignoring the sign bit: small codes lower the step
// index by 1, large ones raise it by up to 8.
constexpr std::array<int, 8> IndexSteps{-1, -1, -1, -1, 2, 4, 6, 8};

// Builds a sign bit and three magnitude bits by successive comparison; for example with step 7,
// predictor 0 and sample 10, the code is 6, the predictor becomes 10 and the step index rises by
// 6.
BYTE encodeSample(ImaChannel& channel, int sample) {
    const int step = StepSizes[static_cast<std::size_t>(channel.stepIndex)];
    int difference = sample - channel.predictor;
    BYTE code = 0;
    if (difference < 0) {
        code = 8;
        difference = -difference;
    }
    int change = step >> 3;
    if (difference >= step) {
        code |= 4;
        difference -= step;
        change += step;
    }
    if (difference >= step >> 1) {
        code |= 2;
        difference -= step >> 1;
        change += step >> 1;
    }
    if (difference >= step >> 2) {
        code |= 1;
        change += step >> 2;
    }
    // The decoder's reconstruction, so that both sides stay together.
    channel.predictor = std::clamp(channel.predictor + ((code & 8) ? -change : change), -32768, 32767);
    // Keeps the index inside the 89-entry step table.
    channel.stepIndex = std::clamp(channel.stepIndex + IndexSteps[code & 7], 0, 88);
    return code;
}

bool acceptedInput(const AM_MEDIA_TYPE& type) {
    const WAVEFORMATEX* wave = waveFormat(type);
    // Only 16-bit PCM, mono or stereo, between 1000 and 96000 Hz with a block align of two bytes
    // per channel, is accepted.
    return type.majortype == MEDIATYPE_Audio && wave && wave->wFormatTag == WAVE_FORMAT_PCM &&
           wave->wBitsPerSample == 16 && (wave->nChannels == 1 || wave->nChannels == 2) &&
           wave->nSamplesPerSec >= 1000 && wave->nSamplesPerSec <= 96000 &&
           wave->nBlockAlign == wave->nChannels * 2;
}

} // namespace

IMAADPCMWAVEFORMAT imaAdpcmFormat(WORD channels, DWORD samplesPerSecond) {
    IMAADPCMWAVEFORMAT format{};
    // The block grows by 256 bytes per channel for each whole multiple of 11025 Hz; for example
    // mono at 11025 Hz gives 256, and stereo at 44100 Hz gives 2048.
    const auto align = static_cast<WORD>(256 * channels * std::max<DWORD>(1, samplesPerSecond / 11025));
    // After the 4-byte header per channel each byte holds two samples, and the header holds one
    // more; for example 256 bytes mono give (256 - 4) * 8 / 4 + 1 = 505 frames.
    format.wSamplesPerBlock = static_cast<WORD>((align - 4 * channels) * 8 / (4 * channels) + 1);
    format.wfx = {
        WAVE_FORMAT_IMA_ADPCM,
        channels,
        samplesPerSecond,
        static_cast<DWORD>(static_cast<std::uint64_t>(samplesPerSecond) * align / format.wSamplesPerBlock),
        align,
        4,
        2};
    return format;
}

void encodeImaBlock(const std::int16_t* pcm, WORD channels, WORD samplesPerBlock, ImaChannel* state,
                    BYTE* block) {
    // Header per channel: the first sample as it is, the step index and a zero byte.
    for (WORD c = 0; c < channels; ++c) {
        // The header sample resets the predictor, so each block decodes on its own; the step index
        // carries over from the last block.
        state[c].predictor = pcm[c];
        const auto first = static_cast<std::int16_t>(pcm[c]);
        std::memcpy(block + 4 * c, &first, 2);
        block[4 * c + 2] = static_cast<BYTE>(state[c].stepIndex);
        block[4 * c + 3] = 0;
    }
    BYTE* out = block + 4 * channels;
    // Then groups of 8 samples per channel in 4 bytes, low nibble first, channels in turn.
    for (int group = 0; group < (samplesPerBlock - 1) / 8; ++group)
        for (WORD c = 0; c < channels; ++c)
            for (int i = 0; i < 8; i += 2) {
                // Frame 0 is in the header, so groups start at frame 1; 505 frames give 63 groups
                // of 8, or 252 bytes after the header.
                const std::size_t frame = 1 + static_cast<std::size_t>(group) * 8 + i;
                const BYTE low = encodeSample(state[c], pcm[frame * channels + c]);
                const BYTE high = encodeSample(state[c], pcm[(frame + 1) * channels + c]);
                *out++ = static_cast<BYTE>(low | high << 4);
            }
}

ImaAdpcmEncoder::ImaAdpcmEncoder() : CTransformFilter(u"IMA ADPCM", nullptr, CLSID_ImaAdpcmEncoder) {}

HRESULT ImaAdpcmEncoder::CheckInputType(const CMediaType* type) {
    return acceptedInput(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ImaAdpcmEncoder::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const WAVEFORMATEX* to = waveFormat(*out);
    const WAVEFORMATEX* from = waveFormat(*in);
    // acceptedInput runs first, so from is known to be non-null before its fields are read.
    return acceptedInput(*in) && to && to->wFormatTag == WAVE_FORMAT_IMA_ADPCM &&
                   to->nChannels == from->nChannels && to->nSamplesPerSec == from->nSamplesPerSec
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ImaAdpcmEncoder::GetMediaType(int position, CMediaType* type) {
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    const WAVEFORMATEX* in = waveFormat(m_pInput->CurrentMediaType());
    const IMAADPCMWAVEFORMAT format = imaAdpcmFormat(in->nChannels, in->nSamplesPerSec);
    *type = audioMediaType(format.wfx, reinterpret_cast<const BYTE*>(&format.wSamplesPerBlock), 2);
    return S_OK;
}

HRESULT ImaAdpcmEncoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const WAVEFORMATEX* in = waveFormat(m_pInput->CurrentMediaType());
    const IMAADPCMWAVEFORMAT format = imaAdpcmFormat(in->nChannels, in->nSamplesPerSec);
    // A second of blocks at least.
    const auto bytes =
        static_cast<LONG>((format.wfx.nAvgBytesPerSec / format.wfx.nBlockAlign + 1) * format.wfx.nBlockAlign);
    return RequestBuffers(allocator, request, 2, bytes);
}

HRESULT ImaAdpcmEncoder::StartStreaming() {
    const WAVEFORMATEX* in = waveFormat(m_pInput->CurrentMediaType());
    format_ = imaAdpcmFormat(in->nChannels, in->nSamplesPerSec);
    pending_.clear();
    // Both channel states restart at predictor 0 and step index 0.
    state_[0] = state_[1] = {};
    framesDelivered_ = 0;
    started_ = false;
    return S_OK;
}

HRESULT ImaAdpcmEncoder::Receive(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    if (!data || length < 0 || length > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    if (!started_) {
        REFERENCE_TIME start = 0, end = 0;
        // Output times count from the first sample's start, or from 0 when it has no time.
        firstStart_ = SUCCEEDED(sample->GetTime(&start, &end)) ? start : 0;
        started_ = true;
    }
    // PCM is counted in 16-bit values; an odd last byte is dropped.
    const std::size_t count = static_cast<std::size_t>(length) / 2;
    const std::size_t old = pending_.size();
    pending_.resize(old + count);
    std::memcpy(pending_.data() + old, data, count * 2);
    // Without an output the data still accumulates in pending_, but nothing is encoded.
    if (!m_pOutput->IsConnected())
        return S_OK;

    const WORD channels = format_.wfx.nChannels;
    const std::size_t blockValues = static_cast<std::size_t>(format_.wSamplesPerBlock) * channels;
    std::size_t used = 0;
    while (pending_.size() - used >= blockValues) {
        ComPtr<IMediaSample> out;
        if (const HRESULT hr = m_pOutput->GetDeliveryBuffer(out.put(), nullptr, nullptr, 0); FAILED(hr))
            return hr;
        BYTE* block = nullptr;
        out->GetPointer(&block);
        // Each delivery buffer takes as many whole blocks as fit in it and as are pending.
        const LONG room = out->GetSize() / format_.wfx.nBlockAlign;
        LONG blocks = 0;
        const LONGLONG firstFrame = framesDelivered_;
        while (blocks < room && pending_.size() - used >= blockValues) {
            encodeImaBlock(pending_.data() + used, channels, format_.wSamplesPerBlock, state_,
                           block + static_cast<std::size_t>(blocks) * format_.wfx.nBlockAlign);
            used += blockValues;
            framesDelivered_ += format_.wSamplesPerBlock;
            ++blocks;
        }
        out->SetActualDataLength(blocks * format_.wfx.nBlockAlign);
        // Times come from frames encoded since streaming started; for example 505 frames at 11025
        // Hz span 505 * 10,000,000 / 11025 = 458049 units.
        REFERENCE_TIME start = firstStart_ + firstFrame * 10'000'000 / format_.wfx.nSamplesPerSec;
        REFERENCE_TIME end = firstStart_ + framesDelivered_ * 10'000'000 / format_.wfx.nSamplesPerSec;
        out->SetTime(&start, &end);
        out->SetSyncPoint(TRUE);
        if (const HRESULT hr = m_pOutput->Deliver(out.get()); FAILED(hr)) {
            // Blocks already encoded are removed even when delivery fails, so they are not encoded
            // again.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
            return hr;
        }
    }
    // Leftover values shorter than a block stay at the front of pending_ for the next sample.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return S_OK;
}

} // namespace zv::dshow
