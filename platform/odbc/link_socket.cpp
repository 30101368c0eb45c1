/*
 * Finds and controls the socket over which the driver opens a connection. OpeningWatch takes a
 * process-wide lock, works out where the driver will connect from the connection string and its
 * data source, and records the inodes of the process's sockets. After the opening, opened() looks
 * for new sockets that lead there and hands back a duplicate of the one match in a LinkSocket.
 * That LinkSocket can shut the link down or have the kernel end it after a silence, and can tell
 * afterwards whether silence ended it.
 */
#include "odbc/link_socket.h"

#include "odbc/data_source.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv::odbc::detail {
namespace {

// Each OpeningWatch holds this from construction to destruction, so a socket made by another
// thread's opening is never counted as new.
std::mutex openingMutex;

std::string upper(std::string text) {
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The KEY=value pairs of a connection string, keys in capitals; a braced value is taken whole.
std::map<std::string, std::string> attributesOf(std::string_view text) {
    std::map<std::string, std::string> attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string_view::npos)
            break;
        std::string key = upper(std::string(text.substr(at, equals - at)));
        std::string value;
        at = equals + 1;
        if (at < text.size() && text[at] == '{') {
            for (++at; at < text.size(); ++at) {
                // Inside braces "}}" stands for one '}', so PWD={a}}b} gives a}b; a lone '}' ends
                // the value.
                if (text[at] == '}' && (at + 1 >= text.size() || text[at + 1] != '}'))
                    break;
                value += text[at];
                if (text[at] == '}')
                    ++at;
            }
            at = std::min(text.find(';', at), text.size());
        } else {
            const std::size_t end = std::min(text.find(';', at), text.size());
            value = std::string(text.substr(at, end - at));
            at = end;
        }
        ++at;
        // A key seen twice keeps its first value.
        attributes.emplace(std::move(key), std::move(value));
    }
    return attributes;
}

// The sockets of the process by inode, with one descriptor of each.
std::map<ino_t, int> socketsNow() {
    std::map<ino_t, int> sockets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return sockets;
    while (const dirent* entry = ::readdir(dir)) {
        char link[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        unsigned long inode = 0;
        // readlink writes no NUL; the zeroed buffer and the size - 1 leave one. Entries that are
        // not sockets, such as . and .., fail the read or the scan.
        if (::readlink(path.c_str(), link, sizeof link - 1) > 0 &&
            std::sscanf(link, "socket:[%lu]", &inode) == 1)
            sockets.emplace(static_cast<ino_t>(inode), std::atoi(entry->d_name));
    }
    ::closedir(dir);
    return sockets;
}

} // namespace

LinkSocket& LinkSocket::operator=(LinkSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// shutdown, unlike close, acts on the socket that the driver's own descriptor shares, so the
// driver's pending read returns.
void LinkSocket::cut() const noexcept {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void LinkSocket::endAfterSilence(std::chrono::seconds bound) const noexcept {
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &length) != 0 ||
        (own.ss_family != AF_INET && own.ss_family != AF_INET6))
        return;
    // A probe after a quarter of the bound without a byte, then every quarter: a peer that lives has
    // answered one of them well before the bound.
    constexpr int probes = 4;
    // Example: a bound of 60 s gives probes after 15 s of silence and then every 15 s, with a
    // 60000 ms user time-out; a bound under 4 s still pauses 1 s.
    const int pause = std::max(1, static_cast<int>(bound.count()) / probes);
    const unsigned int unacknowledgedMs = static_cast<unsigned int>(std::chrono::milliseconds(bound).count());
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &pause, sizeof pause);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &pause, sizeof pause);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // Also bounds bytes sent and never acknowledged, and ends the link at the bound, not a pause later.
    ::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
}

bool LinkSocket::endedBySilence(std::chrono::seconds bound) const noexcept {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd_ < 0 || ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    const auto silent = std::chrono::milliseconds(info.tcpi_last_ack_recv);
    // tcpi_last_ack_recv counts milliseconds since the peer last acknowledged. With a bound of 60
    // s, a closed link silent for 30 s or more counts; one closed after 5 s of silence does not.
    return info.tcpi_state == TCP_CLOSE && silent >= std::chrono::milliseconds(bound) / 2;
}

void LinkSocket::close() noexcept {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

// The lock is taken first, in the member initializer, so the snapshot of sockets is made while no
// other opening runs.
OpeningWatch::OpeningWatch(std::string_view connectionString) : oneAtATime_(openingMutex) {
    std::map<std::string, std::string> attributes = attributesOf(connectionString);
    if (const auto dsn = attributes.find("DSN"); dsn != attributes.end())
        for (const auto& [key, value] : readDataSource(dsn->second))
            attributes.emplace(upper(key), value); // the connection string's own values first
    const auto value = [&](const char* key) {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::string() : found->second;
    };
    const std::string server = upper(value("SERVER"));
    socket_ = value("SOCKET");
    // A named socket, no server, or localhost means a unix socket; any other server means TCP on
    // port_.
    local_ = !socket_.empty() || server.empty() || server == "LOCALHOST";
    // A port that is not a number gives 0, which no TCP peer matches; without PORT the default
    // 3306 stays.
    if (const std::string port = value("PORT"); !port.empty())
        port_ = std::atoi(port.c_str());
    for (const auto& [inode, fd] : socketsNow())
        before_.insert(inode);
}

bool OpeningWatch::leadsThere(int fd) const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    switch (peer.ss_family) {
    case AF_UNIX:
        return local_ &&
               (socket_.empty() || socket_ == reinterpret_cast<const sockaddr_un*>(&peer)->sun_path);
    case AF_INET:
        // Over TCP only the peer's port is compared, not its address.
        return !local_ && ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) == port_;
    case AF_INET6:
        return !local_ && ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port) == port_;
    default:
        return false;
    }
}

LinkSocket OpeningWatch::opened() const {
    LinkSocket found;
    int matches = 0;
    for (const auto& [inode, fd] : socketsNow()) {
        if (before_.contains(inode))
            continue;
        // A descriptor of its own: the one seen may have been closed and given out again meanwhile.
        LinkSocket copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        struct stat status {};
        // A failed duplicate, or one whose inode differs, means the descriptor was given out
        // again, and it is skipped.
        if (copy.fd() < 0 || ::fstat(copy.fd(), &status) != 0 || status.st_ino != inode ||
            !leadsThere(copy.fd()))
            continue;
        // The first match is kept; a second makes the result empty, since it cannot be told which
        // one is the driver's.
        if (++matches == 1)
            found = std::move(copy);
    }
    // An empty LinkSocket holds -1, so cut and endAfterSilence on it do nothing.
    return matches == 1 ? std::move(found) : LinkSocket();
}

} // namespace zv::odbc::detail
