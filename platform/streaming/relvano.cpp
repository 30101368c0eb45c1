/*
 * Serves encoded video frames to station viewers over a loopback socket, with test calls standing
 * in for viewers. Each connection sends a WATCH line, is added to its channel's viewer set and is
 * primed from FramesSinceKey under the station mutex. It then calls the start callback and
 * forwards queued chunks until it is closed. RlvnPushVideoSample wraps every frame as length, key
 * byte and data, hands it to each live queue and stores it for later viewers. The stop callback
 * fires when a channel has neither socket viewers nor unmatched RlvnTestWatch calls, and
 * RlvnStopWorking also fires it for every channel still watched.
 */
#include "relvano.h"

#include "loopback_server.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

using zv::streaming::ViewerQueue;

// The stats start at zero frames, with firstWasKey at -1 and a zeroed lastInfo. testViewers counts
// RlvnTestWatch calls not yet undone.
struct Channel {
    RlvnChannelStats stats{0, 0, -1, {}};
    zv::streaming::FramesSinceKey sinceKey; // framed
    std::set<std::shared_ptr<ViewerQueue>> viewers;
    int testViewers = 0;
};

// mutex guards every field but server, which start, stop and RlvnTestPort use without it.
struct Station {
    std::mutex mutex;
    bool working = false;
    RlvnStartVideoProc start = nullptr;
    RlvnStopVideoProc stop = nullptr;
    std::map<std::uint32_t, Channel> channels;
    zv::streaming::LoopbackServer server;
};

Station& TheStation() {
    static Station station;
    return station;
}

bool Refused(const char* what) {
    // Example: with ZV_RELVANO_REFUSE=start, Refused("start") is true and Refused("channels") is
    // false. When the variable is unset, nothing is refused.
    const char* refuse = std::getenv("ZV_RELVANO_REFUSE");
    return refuse != nullptr && std::strcmp(refuse, what) == 0;
}

// A frame as viewers get it: length, key byte, data.
std::vector<std::uint8_t> Framed(const std::uint8_t* data, std::uint32_t length, bool key) {
    // Example: a 3-byte frame gives an 8-byte chunk. Bytes 0 to 3 hold its length in host byte
    // order, byte 4 holds 1 or 0, and the data start at byte 5. ServeViewer reads byte 4 to find
    // key frames.
    std::vector<std::uint8_t> chunk(5 + length);
    std::memcpy(chunk.data(), &length, 4);
    chunk[4] = key ? 1 : 0;
    std::memcpy(chunk.data() + 5, data, length);
    return chunk;
}

// Calls the start callback outside the lock, using the pointer copied under it; returns 0 when
// none is set.
int StartViewing(std::uint32_t channel, int* hasAudio) {
    RlvnStartVideoProc start;
    {
        Station& s = TheStation();
        std::lock_guard lock(s.mutex);
        start = s.start;
    }
    return start ? start(channel, hasAudio) : 0;
}

// Tells the capture side when the channel's last viewer has gone.
void StopViewingIfUnwatched(std::uint32_t channel) {
    RlvnStopVideoProc stop = nullptr;
    {
        Station& s = TheStation();
        std::lock_guard lock(s.mutex);
        const Channel& c = s.channels[channel];
        // Socket viewers and test viewers both keep the channel watched, and stop fires on each
        // call that finds neither.
        if (c.viewers.empty() && c.testViewers == 0) {
            stop = s.stop;
        }
    }
    if (stop) {
        stop(channel);
    }
}

// One station viewer: "WATCH <channel>\n", then frames from the latest key frame on.
void ServeViewer(int socket) {
    const std::string line = zv::streaming::ReadHead(socket, "\n");
    unsigned channel = 0;
    // A malformed line ends the connection with nothing sent, as does a connection made while not
    // working.
    if (std::sscanf(line.c_str(), "WATCH %u", &channel) != 1) {
        return;
    }
    auto queue = std::make_shared<ViewerQueue>();
    {
        Station& s = TheStation();
        // The queue is added and primed under one lock, so no pushed frame can slip in between the
        // stored frames and the live ones.
        std::lock_guard lock(s.mutex);
        if (!s.working) {
            return;
        }
        Channel& c = s.channels[channel];
        c.viewers.insert(queue);
        for (const auto& chunk : c.sinceKey.Frames()) {
            queue->Put(chunk);
        }
    }
    int hasAudio = 0;
    // Every joining viewer calls the start callback, not only a channel's first.
    StartViewing(channel, &hasAudio);
    bool started = false;
    while (!queue->Closed() && !zv::streaming::PeerClosed(socket)) {
        const std::vector<std::uint8_t> chunk = queue->Take(100);
        if (chunk.empty()) {
            continue;
        }
        // Chunks are dropped until the first one with key byte 1, so each viewer's stream begins
        // at a key frame even when the backlog or the first live chunk is not one.
        started = started || chunk[4] == 1;
        if (started && !zv::streaming::SendAll(socket, chunk.data(), chunk.size())) {
            break;
        }
    }
    {
        Station& s = TheStation();
        std::lock_guard lock(s.mutex);
        // Erased before the stop check, so this viewer no longer counts as watching.
        s.channels[channel].viewers.erase(queue);
    }
    StopViewingIfUnwatched(channel);
}

} // namespace

RELVANO_API int RlvnStartWorking(const std::uint8_t* identity, int, int) {
    // identity is only checked for null.
    if (identity == nullptr || Refused("start")) {
        return 0;
    }
    Station& s = TheStation();
    {
        std::lock_guard lock(s.mutex);
        // A second start reports success without restarting, while a fresh start clears all
        // channels and their stats.
        if (s.working) {
            return 1;
        }
    }
    if (!s.server.Start("ZV_RELVANO_PORT", ServeViewer)) {
        return 0;
    }
    std::lock_guard lock(s.mutex);
    s.working = true;
    s.channels.clear();
    return 1;
}

RELVANO_API int RlvnInitDataChannel(int channels) {
    // Example: 4 gives 1 unless ZV_RELVANO_REFUSE=channels; 0 or a negative count gives 0.
    return channels > 0 && !Refused("channels") ? 1 : 0;
}

RELVANO_API void RlvnSetStreamCallback(RlvnStartVideoProc start, RlvnStopVideoProc stop, RlvnRequestProc) {
    Station& s = TheStation();
    std::lock_guard lock(s.mutex);
    s.start = start;
    s.stop = stop;
}

RELVANO_API void RlvnPushVideoSample(std::uint32_t channel, const void* info, const void* keyFrame,
                                     const void* latestFrame) {
    if (info == nullptr || latestFrame == nullptr) {
        return;
    }
    // The record is copied once and kept in the stats as lastInfo.
    std::uint8_t record[16];
    std::memcpy(record, info, sizeof record);
    std::uint32_t keyLength, latestLength;
    std::memcpy(&keyLength, record, 4);
    std::memcpy(&latestLength, record + 8, 4);
    const bool key = record[14] == 2;
    Station& s = TheStation();
    std::lock_guard lock(s.mutex);
    Channel& c = s.channels[channel];
    if (c.stats.firstWasKey < 0) {
        c.stats.firstWasKey = key ? 1 : 0;
    }
    ++c.stats.frames;
    c.stats.keyFrames += key ? 1 : 0;
    std::memcpy(c.stats.lastInfo, record, sizeof record);
    const auto* latest = static_cast<const std::uint8_t*>(latestFrame);
    // Example: if the first push is a 500-byte delta and keyFrame holds a 4000-byte key frame,
    // FramesSinceKey gets the 4005-byte key chunk and then the 505-byte delta, so later viewers
    // can start. Live viewers are not sent the seeded chunk; their loop waits for the next key.
    if (!key && c.sinceKey.Empty() && keyFrame != nullptr) { // pushes began after the key frame
        c.sinceKey.Add(Framed(static_cast<const std::uint8_t*>(keyFrame), keyLength, true), true);
    }
    std::vector<std::uint8_t> chunk = Framed(latest, latestLength, key);
    for (const auto& viewer : c.viewers) {
        viewer->Put(chunk);
    }
    c.sinceKey.Add(std::move(chunk), key);
}

// Under the lock it marks the station not working, records each watched channel, closes its queues
// and clears its test viewers. Outside the lock it stops the server, then calls stop once per
// recorded channel, so the callbacks can call back into the library.
RELVANO_API void RlvnStopWorking() {
    Station& s = TheStation();
    std::vector<std::uint32_t> watched;
    RlvnStopVideoProc stop;
    {
        std::lock_guard lock(s.mutex);
        if (!s.working) {
            return;
        }
        s.working = false;
        for (auto& [number, c] : s.channels) {
            if (!c.viewers.empty() || c.testViewers > 0) {
                watched.push_back(number);
            }
            for (const auto& viewer : c.viewers) {
                viewer->Close();
            }
            c.testViewers = 0;
        }
        stop = s.stop;
    }
    s.server.Stop();
    for (std::uint32_t number : watched) {
        if (stop) {
            stop(number);
        }
    }
}

// Counts a test viewer and calls the start callback, whether or not the station is working.
RELVANO_API int RlvnTestWatch(std::uint32_t channel, int* hasAudio) {
    {
        Station& s = TheStation();
        std::lock_guard lock(s.mutex);
        ++s.channels[channel].testViewers;
    }
    return StartViewing(channel, hasAudio);
}

RELVANO_API void RlvnTestUnwatch(std::uint32_t channel) {
    {
        Station& s = TheStation();
        std::lock_guard lock(s.mutex);
        int& viewers = s.channels[channel].testViewers;
        // An unmatched unwatch does nothing, so the count never goes negative and no stop is sent.
        if (viewers == 0) {
            return;
        }
        --viewers;
    }
    StopViewingIfUnwatched(channel);
}

// An unknown channel is created and reads as the initial stats.
RELVANO_API void RlvnTestStats(std::uint32_t channel, RlvnChannelStats* stats) {
    Station& s = TheStation();
    std::lock_guard lock(s.mutex);
    *stats = s.channels[channel].stats;
}

RELVANO_API int RlvnTestPort() {
    return TheStation().server.Port();
}
