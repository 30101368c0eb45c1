#include "loopback_server.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv::streaming {

bool LoopbackServer::Start(const char* portVariable, Handler handler) {
    Stop();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return false;
    }
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char* port = std::getenv(portVariable);
    // Unset, the port is 0 and the kernel picks a free one, which getsockname reads back; "8554"
    // binds port 8554.
    address.sin_port = htons(static_cast<std::uint16_t>(port ? std::atoi(port) : 0));
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    std::lock_guard lock(mutex_);
    listener_ = listener;
    port_ = ntohs(address.sin_port);
    handler_ = std::move(handler);
    // The thread starts while mutex_ is held, so AcceptLoop's first lock waits until Start has set
    // listener_.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void LoopbackServer::AcceptLoop() {
    int listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    while (true) {
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return; // the listener was shut down
        }
        // Checked again under the lock: once Stop has begun, a late socket is closed instead of
        // getting a handler.
        std::lock_guard lock(mutex_);
        if (listener_ < 0) {
            ::close(socket);
            return;
        }
        connections_.push_back({socket, {}});
        // Each thread gets its own copy of the handler; std::list keeps the element in place as
        // more are added.
        connections_.back().thread = std::thread([handler = handler_, socket] { handler(socket); });
    }
}

void LoopbackServer::Stop() {
    std::thread acceptThread;
    std::list<Connection> connections;
    int listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
        listener_ = -1;
        port_ = 0;
        acceptThread = std::move(acceptThread_);
    }
    // shutdown makes the blocked accept4 fail, so the accept thread ends and can be joined before
    // the close.
    if (listener >= 0) {
        ::shutdown(listener, SHUT_RDWR);
    }
    if (acceptThread.joinable()) {
        acceptThread.join();
    }
    if (listener >= 0) {
        ::close(listener);
    }
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    // Shutting every connection down first wakes handlers blocked in recv or send; each socket is
    // closed only after its thread ended.
    for (auto& c : connections) {
        ::shutdown(c.socket, SHUT_RDWR);
    }
    for (auto& c : connections) {
        c.thread.join();
        ::close(c.socket);
    }
}

int LoopbackServer::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

void ViewerQueue::Put(std::vector<std::uint8_t> chunk) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    // A full queue closes the viewer and discards its chunks rather than drop one; Put never
    // blocks and ignores calls after closing.
    if (chunks_.size() == kMaxChunks) {
        closed_ = true;
        chunks_.clear();
        ready_.notify_all();
        return;
    }
    chunks_.push_back(std::move(chunk));
    ready_.notify_one();
}

std::vector<std::uint8_t> ViewerQueue::Take(int timeoutMs) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closed_ || !chunks_.empty(); });
    // Once closed, chunks still queued are not returned.
    if (closed_ || chunks_.empty()) {
        return {};
    }
    std::vector<std::uint8_t> chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
}

void ViewerQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
}

bool ViewerQueue::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void FramesSinceKey::Add(std::vector<std::uint8_t> frame, bool key) {
    // A key frame restarts the list; other frames are dropped before any key frame or once 250 are
    // held, so a key frame followed by 300 others keeps 250.
    if (key) {
        frames_.clear();
    } else if (frames_.empty() || frames_.size() == kMaxFrames) {
        return;
    }
    frames_.push_back(std::move(frame));
}

bool SendAll(int socket, const void* data, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        const ssize_t sent = ::send(socket, at, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        at += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool PeerClosed(int socket) {
    pollfd p{socket, POLLIN, 0};
    // A zero timeout keeps the check from blocking; a readable socket gives true on end of stream
    // or error, and false after consuming one byte of data.
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    char byte;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0;
}

std::string ReadHead(int socket, const char* terminator) {
    std::string head;
    char c;
    // One byte per recv leaves everything past the terminator in the socket; over 1024 bytes, end
    // of stream or an error gives an empty string.
    while (head.size() < 1024 && ::recv(socket, &c, 1, 0) == 1) {
        head.push_back(c);
        if (head.ends_with(terminator)) {
            return head;
        }
    }
    return {};
}

} // namespace zv::streaming
