#include "odbc/testing/dropping_proxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv::odbc::testing {

namespace {

constexpr unsigned char comQuit = 0x01;
constexpr unsigned char comQuery = 0x03;
constexpr unsigned char comStmtPrepare = 0x16;
constexpr unsigned char comStmtSendLongData = 0x18;
constexpr unsigned char comStmtClose = 0x19;

// Small packets go at once, as between the client and the server directly.
void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectTo(const sockaddr* address, socklen_t length) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (address->sa_family == AF_INET)
        noDelay(fd);
    if (::connect(fd, address, length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The error packet of a server shutting down (ER_SERVER_SHUTDOWN), as the answer to a command.
void sendShutdownError(int fd, unsigned char sequence) {
    const std::string message = "Server shutdown in progress";
    std::string payload = "\xff";
    payload += static_cast<char>(1053 & 0xff);
    payload += static_cast<char>(1053 >> 8);
    payload += "#08S01" + message;
    std::string packet;
    packet += static_cast<char>(payload.size() & 0xff);
    packet += static_cast<char>((payload.size() >> 8) & 0xff);
    packet += static_cast<char>((payload.size() >> 16) & 0xff);
    packet += static_cast<char>(sequence);
    sendAll(fd, (packet + payload).data(), packet.size() + payload.size());
}

// Whether a command of this type is answered (not the closing of a statement, say).
bool isAnswered(unsigned char type) {
    return type != comQuit && type != comStmtClose && type != comStmtSendLongData;
}

// Whether the bytes hold a command that the server answers.
bool asksForAnswer(std::string_view bytes) {
    while (bytes.size() >= 5) {
        const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t length = head[0] | (head[1] << 8) | (head[2] << 16);
        if (head[3] == 0 && length > 0 && isAnswered(head[4]))
            return true;
        bytes.remove_prefix(std::min(bytes.size(), 4 + length));
    }
    return false;
}

// Counts the answers in what the server sends, one after another in the order of the commands: an
// answer's first packet has the sequence number 1, its later ones the next numbers. They wrap after
// 255, so a 1 may go on an answer as well as start the next: it starts one only while a command passed
// on has not had its answer begun. The greeting and the login's packets come before the first command
// and never carry a 1.
class Answers {
public:
    // Reads `size` bytes, with `asked` commands passed on so far; gives how many of them come before the
    // start of answer number `stopAt` (all when it does not start among them), counting the answers up
    // to there.
    std::size_t read(const char* bytes, std::size_t size, int asked, int stopAt) {
        for (std::size_t at = 0; at < size;) {
            if (bodyLeft_ > 0) {
                const std::size_t skipped = std::min(bodyLeft_, size - at);
                bodyLeft_ -= skipped;
                at += skipped;
                continue;
            }
            const std::size_t packetStart = at >= headerRead_ ? at - headerRead_ : 0;
            header_[headerRead_++] = static_cast<unsigned char>(bytes[at++]);
            if (headerRead_ < sizeof header_)
                continue;
            headerRead_ = 0;
            bodyLeft_ = header_[0] | (header_[1] << 8) | (header_[2] << 16);
            const bool starts = header_[3] == 1 && begun_ < asked;
            if (starts && ++begun_ >= stopAt && stopAt > 0)
                return packetStart;
        }
        return size;
    }

private:
    unsigned char header_[4] = {};
    std::size_t headerRead_ = 0;
    std::size_t bodyLeft_ = 0;
    int begun_ = 0;
};

} // namespace

DroppingProxy::DroppingProxy(int serverPort) : DroppingProxy(serverPort, {}) {}

DroppingProxy::DroppingProxy(std::filesystem::path serverSocket)
    : DroppingProxy(0, std::move(serverSocket)) {}

DroppingProxy::DroppingProxy(int serverPort, std::filesystem::path serverSocket)
    : serverPort_(serverPort), serverSocket_(std::move(serverSocket)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(stopPipe_) != 0)
        throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

DroppingProxy::~DroppingProxy() {
    stopping_ = true;
    (void)::write(stopPipe_[1], "x", 1);
    acceptor_.join();
    for (auto& thread : threads_)
        thread.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

int DroppingProxy::connectToServer() const {
    if (!serverSocket_.empty()) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        serverSocket_.native().copy(address.sun_path, sizeof address.sun_path - 1);
        return connectTo(reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connectTo(reinterpret_cast<sockaddr*>(&address), sizeof address);
}

void DroppingProxy::arm(int command, Drop when) {
    std::lock_guard lock(mutex_);
    counted_ = 0;
    target_ = command;
    targetStatement_.clear();
    when_ = when;
    fired_ = false;
}

void DroppingProxy::armAt(std::string statement, Drop when, std::function<void()> beforeIt) {
    std::lock_guard lock(mutex_);
    target_ = 0;
    targetStatement_ = std::move(statement);
    beforeTarget_ = std::move(beforeIt);
    when_ = when;
    fired_ = false;
}

void DroppingProxy::armAfter(std::string statement, int command, Drop when) {
    std::lock_guard lock(mutex_);
    target_ = command;
    targetStatement_.clear();
    countAfter_ = std::move(statement);
    when_ = when;
    fired_ = false;
}

void DroppingProxy::disarm() {
    std::lock_guard lock(mutex_);
    target_ = 0;
    targetStatement_.clear();
    countAfter_.clear();
}

namespace {

// Whether the command packet is a statement sent as text or to be prepared that starts with `statement`
// (any letter case).
bool isStatement(std::string_view command, std::string_view statement) {
    const std::string_view text = command.substr(1);
    const auto type = static_cast<unsigned char>(command.front());
    return (type == comQuery || type == comStmtPrepare) && text.size() >= statement.size() &&
           std::equal(statement.begin(), statement.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

bool DroppingProxy::dropAt(std::string_view command, Drop& when) {
    const auto type = static_cast<unsigned char>(command.front());
    if (type == comQuit || type == comStmtClose || type == comStmtSendLongData)
        return false;
    if (randomShare_ > 0 && isStatement(command, "commit")) {
        thread_local std::minstd_rand random{std::random_device{}()};
        if (std::uniform_real_distribution<double>(0, 1)(random) < randomShare_) {
            when = random() % 2 == 0 ? Drop::Passed : Drop::After;
            ++(when == Drop::Passed ? randomPassed_ : randomAfter_);
            return true;
        }
    }
    std::function<void()> before;
    {
        std::lock_guard lock(mutex_);
        if (!countAfter_.empty()) {
            if (isStatement(command, countAfter_)) {
                countAfter_.clear();
                counted_ = 0;
            }
            return false;
        }
        if (!targetStatement_.empty()) {
            if (!isStatement(command, targetStatement_))
                return false;
            targetStatement_.clear();
            before = std::move(beforeTarget_);
        } else if (++counted_ != target_ || target_ == 0) {
            return false;
        }
        when = when_;
        fired_ = true;
    }
    if (before)
        before();
    return true;
}

void DroppingProxy::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (shut_) {
            ++refused_;
            ::close(client);
            continue;
        }
        noDelay(client);
        ++accepted_;
        threads_.emplace_back([this, client] { relay(client); });
    }
}

void DroppingProxy::holdUntilClosed(int fd) {
    char buffer[4096];
    while (!stopping_) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
            return;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

bool DroppingProxy::forwardPending(std::string& pending, int server, int& asked, int& droppedAnswer,
                                   bool& shutdownError, bool& silent) {
    while (pending.size() >= 4 && !stalled_) {
        const auto* head = reinterpret_cast<const unsigned char*>(pending.data());
        const std::size_t length = head[0] | (head[1] << 8) | (head[2] << 16);
        if (pending.size() < 4 + length)
            return true;
        Drop when = Drop::Before;
        const bool drop = head[3] == 0 && length > 0 && dropAt({pending.data() + 4, length}, when);
        if (drop && when == Drop::Stall) {
            stalled_ = true; // kept: passed on once resumed
            return true;
        }
        shutdownError =
            shutdownError || (drop && (when == Drop::ShutdownBefore || when == Drop::ShutdownAfter));
        silent = drop && (when == Drop::Silent || when == Drop::SilentPassed);
        if (drop && (when == Drop::Before || when == Drop::ShutdownBefore || when == Drop::Silent))
            return false;
        if (!sendAll(server, pending.data(), 4 + length))
            return false;
        if (head[3] == 0 && length > 0 && isAnswered(head[4]))
            ++asked;
        pending.erase(0, 4 + length);
        if (drop && when == Drop::StallPassed) {
            stalled_ = true;
            return true;
        }
        if (drop && (when == Drop::Passed || when == Drop::SilentPassed))
            return false;
        if (drop && droppedAnswer == 0)
            droppedAnswer = asked;
    }
    return true;
}

void DroppingProxy::relay(int client) {
    const int server = connectToServer();
    std::string pending; // client bytes not yet forwarded: an incomplete packet, or one held by a stall
    char buffer[65536];
    bool open = server >= 0;
    Answers answers;
    int asked = 0;              // commands passed on that the server answers
    int droppedAnswer = 0;      // the number of the answer that ends the connection, once armed so
    bool shutdownError = false; // the client gets 1053 before the connection closes
    bool silent = false;
    unsigned char shutdownSequence = 1;
    const int cuts = cuts_;
    // Stalls and cuts are looked at this often.
    constexpr int checkMs = 20;
    while (open && !stopping_ && cuts_ == cuts) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const bool stalled = stalled_;
        const int ready = stalled ? ::poll(fds + 2, 1, checkMs) : ::poll(fds, 3, checkMs);
        if (ready < 0 || (fds[2].revents & POLLIN) != 0)
            break;
        if (stalled) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
            if (asksForAnswer(pending +
                              std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)))))
                held_ = true;
            continue;
        }
        // What a stall held goes on first, also when the client has closed since.
        open = forwardPending(pending, server, asked, droppedAnswer, shutdownError, silent);
        if (!open || ready == 0)
            continue;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            // Earlier commands' answers still reach the client; the dropped one's does not.
            const std::size_t passed =
                answers.read(buffer, static_cast<std::size_t>(n), asked, droppedAnswer);
            if (!sendAll(client, buffer, passed) || passed < static_cast<std::size_t>(n))
                break;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(n));
            open = forwardPending(pending, server, asked, droppedAnswer, shutdownError, silent);
        }
    }
    if (shutdownError)
        sendShutdownError(client, shutdownSequence);
    // A silent link tells neither side that the other ended.
    if (silent)
        holdUntilClosed(client);
    ::shutdown(client, SHUT_RDWR);
    if (server >= 0 && (leaveServer_ || silent))
        holdUntilClosed(server);
    ::close(client);
    if (server >= 0) {
        ::shutdown(server, SHUT_RDWR);
        ::close(server);
    }
}

} // namespace zv::odbc::testing
