#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace zv::odbc::detail {

// The socket a driver connection talks over, held by a duplicate of its descriptor. Shutting it down
// ends a call that waits on a link gone silent at once, where the driver would wait for its read
// time-out.
class LinkSocket {
public:
    LinkSocket() = default;
    explicit LinkSocket(int fd) : fd_(fd) {}
    ~LinkSocket() { close(); }
    LinkSocket(LinkSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LinkSocket& operator=(LinkSocket&& other) noexcept;
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;

    // Ends the link both ways: the driver's wait for an answer ends as a lost connection.
    void cut() const noexcept;
    // Over TCP, the kernel ends the link once its peer has acknowledged nothing for `bound`: no answer,
    // no keep-alive probe (a peer that lives answers the probes however long its work runs). The
    // driver's wait then ends as a lost connection.
    void endAfterSilence(std::chrono::seconds bound) const noexcept;
    // True when the kernel has ended the link over TCP after its peer acknowledged nothing for at least
    // half of `bound`: its address is silent, not merely refusing.
    bool endedBySilence(std::chrono::seconds bound) const noexcept;
    void close() noexcept;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Finds the socket a driver opening adds: made just before the opening, asked just after it. The
// openings of the process run one at a time meanwhile.
class OpeningWatch {
public:
    // `connectionString` (and the data source it names) tells where the driver connects.
    explicit OpeningWatch(std::string_view connectionString);
    // The one new socket that leads there; none (nothing to cut) when that is not certain.
    LinkSocket opened() const;

private:
    bool leadsThere(int fd) const;

    std::unique_lock<std::mutex> oneAtATime_;
    std::set<ino_t> before_;
    int port_ = 3306;    // over TCP
    bool local_ = false; // over a unix socket, at `socket_` when it is named
    std::string socket_;
};

} // namespace zv::odbc::detail
