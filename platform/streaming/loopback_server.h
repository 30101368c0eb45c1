#pragma once

// What both streaming libraries share: a server on the loopback interface that runs a handler thread
// per connection, and a viewer's queue of bytes to send.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::streaming {

class LoopbackServer {
public:
    using Handler = std::function<void(int socket)>;
    ~LoopbackServer() { Stop(); }

    // Listens on 127.0.0.1 at the port the variable names (a free port when unset); false when it
    // cannot.
    bool Start(const char* portVariable, Handler handler);
    // Closes the listener and every connection and waits for their threads.
    void Stop();
    int Port() const;

private:
    void AcceptLoop();

    mutable std::mutex mutex_;
    int listener_ = -1;
    int port_ = 0;
    Handler handler_;
    std::thread acceptThread_;
    struct Connection {
        int socket;
        std::thread thread;
    };
    std::list<Connection> connections_;
};

// Bytes waiting for one viewer; the pushing side never waits for the network.
class ViewerQueue {
public:
    // A viewer this far behind is closed: dropping chunks would break its stream.
    static constexpr std::size_t kMaxChunks = 512;
    void Put(std::vector<std::uint8_t> chunk);
    // The next chunk; empty when the queue was closed or nothing came within the time.
    std::vector<std::uint8_t> Take(int timeoutMs);
    void Close();
    bool Closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    bool closed_ = false;
};

// The frames from the latest key frame on, which a viewer joining between key frames needs first.
class FramesSinceKey {
public:
    // The encoders make a key frame at least every 60 frames; beyond this many nothing more is kept.
    static constexpr std::size_t kMaxFrames = 250;
    // A frame that is not a key frame is kept only after one.
    void Add(std::vector<std::uint8_t> frame, bool key);
    bool Empty() const { return frames_.empty(); }
    const std::vector<std::vector<std::uint8_t>>& Frames() const { return frames_; }

private:
    std::vector<std::vector<std::uint8_t>> frames_;
};

// Sends everything; false once the peer is gone.
bool SendAll(int socket, const void* data, std::size_t size);
// True when the peer has closed its side (or sent something, which viewers do not).
bool PeerClosed(int socket);
// Reads up to the end of the first line (or the request head for HTTP); empty on failure.
std::string ReadHead(int socket, const char* terminator);

} // namespace zv::streaming
