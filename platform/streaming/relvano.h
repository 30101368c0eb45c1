#pragma once

// The network-station streaming library: serves encoded channels to station viewers. A viewer on a
// channel starts with its latest key frame; the start and stop callbacks tell the capture library
// when a channel has viewers. Viewers connect to a loopback socket (ZV_RELVANO_PORT, else a free
// port) and send "WATCH <channel>\n"; frames follow as a 4-byte length, a key byte and the frame.

#include <cstdint>

#define RELVANO_API extern "C" __attribute__((visibility("default")))

using RlvnStartVideoProc = int (*)(std::uint32_t channel, int* hasAudio);
using RlvnStopVideoProc = int (*)(std::uint32_t channel);
using RlvnRequestProc = int (*)(std::uint32_t channel, int kind, int value);

// Non-zero once started (ZV_RELVANO_REFUSE=start makes it refuse).
RELVANO_API int RlvnStartWorking(const std::uint8_t* identity, int argument, int reserved);
// Non-zero when the channel count is usable (ZV_RELVANO_REFUSE=channels makes it refuse).
RELVANO_API int RlvnInitDataChannel(int channels);
RELVANO_API void RlvnSetStreamCallback(RlvnStartVideoProc start, RlvnStopVideoProc stop,
                                       RlvnRequestProc request);
// info: the 16-byte stream record (key-frame length at 0, latest length at 8, its key flag at 14).
// The data are copied during the call.
RELVANO_API void RlvnPushVideoSample(std::uint32_t channel, const void* info, const void* keyFrame,
                                     const void* latestFrame);
// Viewers are told to stop (the stop callback for every watched channel), then the server ends.
RELVANO_API void RlvnStopWorking();

// Test calls: a viewer starts or stops watching, and what a channel received.
struct RlvnChannelStats {
    std::uint32_t frames;
    std::uint32_t keyFrames;
    int firstWasKey; // -1 before the first frame
    std::uint8_t lastInfo[16];
};
RELVANO_API int RlvnTestWatch(std::uint32_t channel, int* hasAudio);
RELVANO_API void RlvnTestUnwatch(std::uint32_t channel);
RELVANO_API void RlvnTestStats(std::uint32_t channel, RlvnChannelStats* stats);
// The viewers' port (0 when not working).
RELVANO_API int RlvnTestPort();
