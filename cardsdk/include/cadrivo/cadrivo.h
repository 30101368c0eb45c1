#pragma once

// Cadrivo: the capture card's flat C interface. Every export returns a signed 32-bit status (0 success).

#include <cstdint>

#define CADRIVO_API extern "C" __attribute__((visibility("default")))

namespace cadrivo::status {
inline constexpr int kOk = 0;
inline constexpr int kDisplaySetupFailed = 1;
inline constexpr int kNoVideoFunction = 2;
inline constexpr int kNotInitialised = 4;
inline constexpr int kNotStarted = 5;
inline constexpr int kBadChannel = 7;
inline constexpr int kAudioNotOpen = 12;
inline constexpr int kRefused = 15;
} // namespace cadrivo::status

CADRIVO_API int InitializeResourceEx(void* previewWindow, int width, int height, std::uint32_t standard,
                                     std::uint32_t userValue);
CADRIVO_API int ReleaseResourceEx();
CADRIVO_API int DisableExcluPreview(int disabled);
CADRIVO_API int GetCadrivoDWORD();
CADRIVO_API int GetTotalCards();
CADRIVO_API int GetTotalChannels();
CADRIVO_API int StartDsp(int configLength, int paramSize);
CADRIVO_API int StopDsp();
CADRIVO_API int GetSDKVersion();
CADRIVO_API void AdvancedUsage();

CADRIVO_API int SetChannelParams(std::uint32_t channel, const void* block);
CADRIVO_API int GetChannelParams(std::uint32_t channel, void* block);

CADRIVO_API int OpenChannel(std::uint32_t channel);
CADRIVO_API int CloseChannel(std::uint32_t channel);
CADRIVO_API int SetRealtimeDegree(std::uint32_t channel, int degree);
CADRIVO_API int EnableAudioRender(std::uint32_t channel, int on);
CADRIVO_API int SetAudioVolume(std::uint32_t channel, int volume);
CADRIVO_API int GetAudioVolume(std::uint32_t channel, int* volume);
CADRIVO_API int SetVideoColor(std::uint32_t channel, const void* colour);
CADRIVO_API int GetVideoColor(std::uint32_t channel, void* colour);
