/*
 * Streams the channel to a station viewer or an HTTP client and switches HTTP audio on and off.
 * Each stream kind has a flag guarded by stateLock_, and the audio route flag httpAudio_ is
 * guarded by audioRoutingLock_. Starting either stream sets forceKey_ and starts compression if it
 * is not already running. Stopping either stream clears httpAudio_ and then calls
 * StopCompressWhenUnused and ReleaseAudioWhenUnused.
 */
#include "pavento.h"
#include "sdk/video_channel.h"

#include <algorithm>
#include <cstring>

namespace cadrivo {

namespace {

// A station viewer gets at most this rate.
constexpr int kStationRate = 650000;

// The recording format as a WAVEFORMATEX (18 bytes).
constexpr std::uint8_t kWaveFormat[18] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0};

} // namespace

int CVideoChannel::StartStationStream(int* hasAudio) {
    {
        std::lock_guard state(stateLock_);
        // A repeated start returns 1 at once and leaves *hasAudio untouched.
        if (stationStream_) {
            return 1;
        }
        stationStream_ = true;
        forceKey_.store(true);
    }
    // The station stream caps the encoder at kStationRate. A channel rate of 800000 reopens it at
    // 650000, and 400000 stays at 400000.
    ReopenEncoder(std::min(rate_.load(), kStationRate));
    if (!compressing_.load()) {
        StartCompress();
    }
    const int audio = HasAudio() ? 1 : 0;
    if (hasAudio != nullptr) {
        *hasAudio = audio;
    }
    return audio;
}

void CVideoChannel::StopStationStream() {
    {
        std::lock_guard state(stateLock_);
        if (!stationStream_) {
            return;
        }
        // The flag is cleared before the release calls below run.
        stationStream_ = false;
    }
    {
        std::lock_guard lock(audioRoutingLock_);
        httpAudio_ = false;
    }
    StopCompressWhenUnused();
    ReleaseAudioWhenUnused();
    // Restores the encoder to the channel's own rate, undoing the cap set when the station stream
    // started.
    ReopenEncoder(rate_.load());
}

int CVideoChannel::StartHttpStream(int* hasAudio) {
    {
        std::lock_guard state(stateLock_);
        if (httpStream_) {
            return 1;
        }
        forceKey_.store(true);
        // A BITMAPINFOHEADER of an MPEG-4 ("mp4v") picture of the channel's size.
        std::uint8_t header[40] = {40};
        // Copied as host-order 32-bit values, so width lands at byte offset 4 and height at offset
        // 8. The 40 in the first byte is the header's own size.
        const std::int32_t size[2] = {width_, height_};
        std::memcpy(header + 4, size, 8);
        header[12] = 1;  // planes
        header[14] = 24; // bits per pixel
        std::memcpy(header + 16, "mp4v", 4);
        SetCompressVideoFormat(std::uint32_t(Number()), 0, 0, sizeof header, header);
        httpStream_ = true;
    }
    if (!compressing_.load()) {
        StartCompress();
    }
    if (hasAudio != nullptr) {
        *hasAudio = HasAudio() ? 1 : 0;
    }
    // Returns 0 when the channel has audio and 1 otherwise, the reverse of the station start. A
    // repeated start also returns 1.
    return HasAudio() ? 0 : 1;
}

void CVideoChannel::StopHttpStream() {
    {
        std::lock_guard state(stateLock_);
        if (!httpStream_) {
            return;
        }
        httpStream_ = false;
    }
    {
        std::lock_guard lock(audioRoutingLock_);
        httpAudio_ = false;
    }
    StopCompressWhenUnused();
    ReleaseAudioWhenUnused();
}

int CVideoChannel::SetHttpAudio(bool on, void* format) {
    if (!HasAudio()) {
        return 0;
    }
    if (on) {
        if (format != nullptr) {
            // The caller's buffer must hold at least the 18 bytes of kWaveFormat.
            std::memcpy(format, kWaveFormat, sizeof kWaveFormat);
        }
        {
            std::lock_guard lock(audioRoutingLock_);
            httpAudio_ = true;
        }
        // Capture is enabled only when audio is not already wanted, so a second enable does not
        // start it twice.
        if (!audioWanted_.load()) {
            EnableAudioCapture();
        }
        return 1;
    }
    {
        std::lock_guard lock(audioRoutingLock_);
        httpAudio_ = false;
    }
    ReleaseAudioWhenUnused();
    return 1;
}

} // namespace cadrivo
