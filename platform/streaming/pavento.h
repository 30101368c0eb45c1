#pragma once

// The HTTP streaming server: on a loopback port (ZV_PAVENTO_PORT, else a free port) it serves
// GET /video/<channel>, the channel's MPEG-4 elementary stream from its latest key frame on, and
// GET /audio/<channel>, its audio as WAV. The first viewer of a channel calls the start (or audio
// on) callback, the last one leaving the stop (or audio off) callback.

#include <cstdint>

#define PAVENTO_API extern "C" __attribute__((visibility("default")))

using PvntStartVideoProc = int (*)(std::uint32_t channel, int* hasAudio);
using PvntStopVideoProc = int (*)(std::uint32_t channel);
using PvntAudioProc = int (*)(std::uint32_t channel, int on, void* waveFormat);

PAVENTO_API int IEStart(int mode);
PAVENTO_API void SetStreamCallbackProc(PvntStartVideoProc start, PvntStopVideoProc stop, PvntAudioProc audio);
PAVENTO_API void StartChannel(std::uint32_t channel);
// header: a BITMAPINFOHEADER of headerSize bytes; its width and height are kept.
PAVENTO_API void SetCompressVideoFormat(std::uint32_t channel, int reserved1, int reserved2, int headerSize,
                                        const void* header);
// As RlvnPushVideoSample; the data are copied during the call.
PAVENTO_API void PushVideoSample(std::uint32_t channel, const void* info, const void* keyFrame,
                                 const void* latestFrame);
PAVENTO_API void PushAudioSample(std::uint32_t channel, int length, const void* pcm);
PAVENTO_API void StopChannel(std::uint32_t channel);
// Live viewers are told to stop, then the server ends.
PAVENTO_API void IEStop();

// Test calls.
struct PvntChannelStats {
    std::uint32_t videoFrames;
    std::uint32_t audioBlocks;
    int firstWasKey;
    int width;
    int height;
    int started; // StartChannel called and not stopped
};
PAVENTO_API void PvntTestStats(std::uint32_t channel, PvntChannelStats* stats);
PAVENTO_API int PvntTestPort();
