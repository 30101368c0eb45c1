// The wave format header shared by the audio output and the media types.
#pragma once

#include <cstdint>

namespace zv::audio {

#pragma pack(push, 2)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize; // bytes of format data after this header
};
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr std::uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr std::uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;

// True for 8- or 16-bit PCM with consistent block and rate fields.
bool isPlayablePcm(const WAVEFORMATEX& format);

} // namespace zv::audio
