/*
 * Serves channel video and audio over HTTP from a loopback listener, fed by push calls from the
 * capture side. Each request thread parses the path and joins a ViewerQueue to the channel under
 * the shared mutex. It then streams what the queue receives until the queue closes or the peer
 * disconnects. Push calls copy each sample into every queue of the channel, and video also goes
 * into the channel's FramesSinceKey, which a new video viewer is primed from. Callbacks are copied
 * out under the mutex and called without it: the start or audio-on one by a channel's first viewer
 * of that kind, the stop or audio-off one by its last. IEStart must run before any viewer can
 * join, and IEStop closes every queue before stopping the listener.
 */
#include "pavento.h"

#include "loopback_server.h"

#include <cstring>
#include <map>
#include <set>

namespace {

using zv::streaming::ViewerQueue;

// Per-channel state, created on first use by the std::map::operator[] lookups below, so an unknown
// channel number reads as not started with zero counts. Video and audio viewers are kept apart, so
// each kind has its own first and last viewer.
struct Channel {
    // Starts with no frames or blocks, with firstWasKey at -1 until the first video push sets it
    // to 1 or 0, a size of 0 by 0, and not started.
    PvntChannelStats stats{0, 0, -1, 0, 0, 0};
    zv::streaming::FramesSinceKey sinceKey;
    std::set<std::shared_ptr<ViewerQueue>> videoViewers;
    std::set<std::shared_ptr<ViewerQueue>> audioViewers;
};

// The one process-wide server. mutex guards every field but the listener, which IEStart, IEStop
// and PvntTestPort use without it.
struct Server {
    std::mutex mutex;
    bool running = false;
    PvntStartVideoProc start = nullptr;
    PvntStopVideoProc stop = nullptr;
    PvntAudioProc audio = nullptr;
    std::map<std::uint32_t, Channel> channels;
    zv::streaming::LoopbackServer listener;
};

Server& TheServer() {
    static Server server;
    return server;
}

constexpr char kVideoHead[] =
    "HTTP/1.0 200 OK\r\nContent-Type: video/MP4V-ES\r\nCache-Control: no-cache\r\n\r\n";
constexpr char kAudioHead[] = "HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\nCache-Control: no-cache\r\n\r\n";
constexpr char kNotFound[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";

// A WAV header for a stream of unknown length: PCM, mono, 8000 samples per second, 8 bits.
std::vector<std::uint8_t> WavHeader() {
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',  'V',  'E',  'f',  'm',  't',
                          ' ', 16,  0,   0,   0,    1,    0,    1,    0,   0x40, 0x1F, 0,    0,    0x40, 0x1F,
                          0,   0,   1,   0,   8,    0,    'd',  'a',  't', 'a',  0xFF, 0xFF, 0xFF, 0xFF};
    return {h, h + sizeof h};
}

// Sends what the queue gets until the viewer leaves or the server stops.
void Stream(int socket, ViewerQueue& queue) {
    // A viewer queue that falls too far behind is closed rather than skipping chunks, so a slow
    // peer also ends here. An empty chunk from Take only loops back to recheck both conditions.
    while (!queue.Closed() && !zv::streaming::PeerClosed(socket)) {
        const std::vector<std::uint8_t> chunk = queue.Take(100);
        // A failed send ends the stream; the caller still runs Leave afterwards.
        if (!chunk.empty() && !zv::streaming::SendAll(socket, chunk.data(), chunk.size())) {
            return;
        }
    }
}

using Viewers = std::set<std::shared_ptr<ViewerQueue>> Channel::*;

// Adds a viewer of a started channel (first: the channel had none of the kind); false, with a 404
// sent, when the server or the channel is not started.
bool Join(int socket, std::uint32_t channel, Viewers viewers, const std::shared_ptr<ViewerQueue>& queue,
          bool& first) {
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    // For an unknown number, operator[] adds a default channel that is not started, so the request
    // falls to the 404 below.
    Channel& c = s.channels[channel];
    if (!s.running || !c.stats.started) {
        zv::streaming::SendAll(socket, kNotFound, sizeof kNotFound - 1);
        return false;
    }
    // first is read under the same lock as the insert, so of two viewers joining together only one
    // sees an empty set.
    first = (c.*viewers).empty();
    (c.*viewers).insert(queue);
    return true;
}

// Removes the viewer; true when it was the channel's last of the kind.
bool Leave(std::uint32_t channel, Viewers viewers, const std::shared_ptr<ViewerQueue>& queue) {
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    auto& set = s.channels[channel].*viewers;
    // erase returns 1 only for the call that removed the queue, so a repeated Leave never reports
    // the last viewer twice.
    return set.erase(queue) == 1 && set.empty();
}

// Handles GET /video/<n>: joins, primes the queue, fires the start callback for a first viewer,
// sends the HTTP head and streams. At the end it fires the stop callback when this was the last
// video viewer.
void ServeVideo(int socket, std::uint32_t channel) {
    auto queue = std::make_shared<ViewerQueue>();
    bool first = false;
    if (!Join(socket, channel, &Channel::videoViewers, queue, first)) {
        return;
    }
    PvntStartVideoProc start = nullptr;
    {
        Server& s = TheServer();
        std::lock_guard lock(s.mutex);
        // Callback pointers are copied under the lock and called after it is released, so a
        // callback that pushes samples or changes channels does not block on this non-recursive
        // mutex.
        start = first ? s.start : nullptr;
        const Channel& c = s.channels[channel];
        // The new viewer is primed with the frames the channel's FramesSinceKey holds, so it does
        // not wait for the next key frame.
        for (const auto& frame : c.sinceKey.Frames()) {
            queue->Put(frame);
        }
    }
    if (start) {
        int hasAudio = 0;
        start(channel, &hasAudio);
    }
    if (zv::streaming::SendAll(socket, kVideoHead, sizeof kVideoHead - 1)) {
        Stream(socket, *queue);
    }
    PvntStopVideoProc stop = nullptr;
    if (Leave(channel, &Channel::videoViewers, queue)) {
        Server& s = TheServer();
        std::lock_guard lock(s.mutex);
        stop = s.stop;
    }
    if (stop) {
        stop(channel);
    }
}

// Handles GET /audio/<n>. A first viewer asks the audio callback to turn audio on (on = 1) with an
// 18-byte format buffer, and a zero result gets a 404. Otherwise, and for later viewers or when no
// callback is set, the HTTP head and the fixed WAV header go out before the PCM blocks. After that
// 404 the viewer still leaves, so a lone first viewer then triggers audio(channel, 0, nullptr).
void ServeAudio(int socket, std::uint32_t channel) {
    auto queue = std::make_shared<ViewerQueue>();
    bool first = false;
    if (!Join(socket, channel, &Channel::audioViewers, queue, first)) {
        return;
    }
    PvntAudioProc audio = nullptr;
    {
        Server& s = TheServer();
        std::lock_guard lock(s.mutex);
        audio = first ? s.audio : nullptr;
    }
    std::uint8_t format[18] = {};
    if (audio && audio(channel, 1, format) == 0) {
        zv::streaming::SendAll(socket, kNotFound, sizeof kNotFound - 1); // the channel has no audio
    } else if (zv::streaming::SendAll(socket, kAudioHead, sizeof kAudioHead - 1)) {
        const auto header = WavHeader();
        if (zv::streaming::SendAll(socket, header.data(), header.size())) {
            Stream(socket, *queue);
        }
    }
    // Reset so that the off call below happens only when Leave reports the last audio viewer.
    audio = nullptr;
    if (Leave(channel, &Channel::audioViewers, queue)) {
        Server& s = TheServer();
        std::lock_guard lock(s.mutex);
        audio = s.audio;
    }
    if (audio) {
        audio(channel, 0, nullptr);
    }
}

void ServeRequest(int socket) {
    // Example: "GET /video/3 HTTP/1.0" gives kind "video" and channel 3. The %7[a-z] bound fits
    // kind's 8 bytes, and an upper-case or missing part fails the count of 2 and gets a 404.
    const std::string head = zv::streaming::ReadHead(socket, "\r\n\r\n");
    char kind[8] = {};
    unsigned channel = 0;
    if (std::sscanf(head.c_str(), "GET /%7[a-z]/%u", kind, &channel) != 2) {
        zv::streaming::SendAll(socket, kNotFound, sizeof kNotFound - 1);
    } else if (std::strcmp(kind, "video") == 0) {
        ServeVideo(socket, channel);
    } else if (std::strcmp(kind, "audio") == 0) {
        ServeAudio(socket, channel);
    } else {
        zv::streaming::SendAll(socket, kNotFound, sizeof kNotFound - 1);
    }
}

} // namespace

// Returns 1 when already running, without touching the listener. Otherwise the listener starts
// outside the lock, and only on success is running set and the channel map cleared. This drops the
// stats and started flags of a previous run, so StartChannel is needed again; the result is 0 when
// the listener cannot start.
PAVENTO_API int IEStart(int) {
    Server& s = TheServer();
    {
        std::lock_guard lock(s.mutex);
        if (s.running) {
            return 1;
        }
    }
    if (!s.listener.Start("ZV_PAVENTO_PORT", ServeRequest)) {
        return 0;
    }
    std::lock_guard lock(s.mutex);
    s.running = true;
    s.channels.clear();
    return 1;
}

PAVENTO_API void SetStreamCallbackProc(PvntStartVideoProc start, PvntStopVideoProc stop,
                                       PvntAudioProc audio) {
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    s.start = start;
    s.stop = stop;
    s.audio = audio;
}

// Only marks the channel so that Join accepts viewers; StopChannel likewise leaves viewers that
// already joined streaming.
PAVENTO_API void StartChannel(std::uint32_t channel) {
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    s.channels[channel].stats.started = 1;
}

PAVENTO_API void SetCompressVideoFormat(std::uint32_t channel, int, int, int headerSize, const void* header) {
    // Reads the width at byte 4 and the height at byte 8 as 32-bit integers, the BITMAPINFOHEADER
    // layout, which needs at least 12 bytes. A shorter or null header leaves the stored size
    // unchanged.
    if (header == nullptr || headerSize < 12) {
        return;
    }
    std::int32_t size[2];
    std::memcpy(size, static_cast<const std::uint8_t*>(header) + 4, sizeof size);
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    Channel& c = s.channels[channel];
    c.stats.width = size[0];
    c.stats.height = size[1];
}

PAVENTO_API void PushVideoSample(std::uint32_t channel, const void* info, const void*,
                                 const void* latestFrame) {
    if (info == nullptr || latestFrame == nullptr) {
        return;
    }
    // The stream record gives the frame length at offset 8 and marks a key frame with 2 at byte
    // 14. Only that many bytes of latestFrame are copied.
    const auto* record = static_cast<const std::uint8_t*>(info);
    std::uint32_t length;
    std::memcpy(&length, record + 8, 4);
    const bool key = record[14] == 2;
    const auto* data = static_cast<const std::uint8_t*>(latestFrame);
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    Channel& c = s.channels[channel];
    // Only the first push after the channel entry is created sets firstWasKey.
    if (c.stats.firstWasKey < 0) {
        c.stats.firstWasKey = key ? 1 : 0;
    }
    ++c.stats.videoFrames;
    // One copy goes to each live video viewer, then the same frame is moved into FramesSinceKey
    // for later viewers.
    std::vector<std::uint8_t> frame(data, data + length);
    for (const auto& viewer : c.videoViewers) {
        viewer->Put(frame);
    }
    c.sinceKey.Add(std::move(frame), key);
}

// Audio keeps no backlog: a block reaches only the viewers that joined before it was pushed. An
// empty or null block is dropped without being counted.
PAVENTO_API void PushAudioSample(std::uint32_t channel, int length, const void* pcm) {
    if (pcm == nullptr || length <= 0) {
        return;
    }
    const auto* data = static_cast<const std::uint8_t*>(pcm);
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    Channel& c = s.channels[channel];
    ++c.stats.audioBlocks;
    for (const auto& viewer : c.audioViewers) {
        viewer->Put({data, data + length});
    }
}

// Viewers already streaming keep receiving; only new Join calls are refused.
PAVENTO_API void StopChannel(std::uint32_t channel) {
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    s.channels[channel].stats.started = 0;
}

// Returns at once when not running. Queues are closed under the lock, which is released before the
// listener stops, because each viewer thread leaving its loop takes the mutex again in Leave.
PAVENTO_API void IEStop() {
    Server& s = TheServer();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) {
            return;
        }
        s.running = false;
        for (auto& [number, c] : s.channels) {
            for (const auto& viewer : c.videoViewers) {
                viewer->Close();
            }
            for (const auto& viewer : c.audioViewers) {
                viewer->Close();
            }
        }
    }
    // The viewers' threads tell the capture side that they have left.
    s.listener.Stop();
}

// Copies the counters under the lock. An unknown channel is created and reads as the defaults,
// with firstWasKey at -1.
PAVENTO_API void PvntTestStats(std::uint32_t channel, PvntChannelStats* stats) {
    Server& s = TheServer();
    std::lock_guard lock(s.mutex);
    *stats = s.channels[channel].stats;
}

PAVENTO_API int PvntTestPort() {
    return TheServer().listener.Port();
}
