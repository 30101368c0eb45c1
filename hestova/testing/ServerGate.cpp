#include "ServerGate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace hestova::testing {
namespace {

void noDelay(int fd) {
    // Small writes go out at once instead of being held back and batched.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    noDelay(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // A result of -1 makes the relay close the client straight away, as if the server were
        // down.
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // With MSG_NOSIGNAL, a peer that has closed gives an error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves what one side sent to the other; false when that side is done.
bool pass(int from, int to) {
    char buffer[65536];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    // A recv of 0 (the peer closed) or of -1 ends the relay. Each call forwards at most 64 KiB.
    return n > 0 && sendAll(to, buffer, static_cast<std::size_t>(n));
}

} // namespace

ServerGate::ServerGate(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Leaving the port at 0 lets the kernel choose one; getsockname then reads it back for port_.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(stopPipe_) != 0)
        throw std::runtime_error("gate: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ServerGate::~ServerGate() {
    stopping_ = true;
    (void)::write(stopPipe_[1], "x", 1);
    acceptor_.join();
    // Joined after the acceptor, so threads_ no longer grows while it is iterated.
    for (auto& thread : threads_)
        thread.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void ServerGate::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // While shut, clients are still accepted and then closed, so they see a refusal at once
        // rather than waiting in the backlog.
        if (shut_) {
            ::close(client);
            continue;
        }
        noDelay(client);
        threads_.emplace_back([this, client] { relay(client); });
    }
}

void ServerGate::relay(int client) {
    const int server = connectTo(serverPort_);
    bool open = server >= 0;
    while (open && !stopping_) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) <= 0 || (fds[2].revents & POLLIN) != 0)
            break;
        // POLLHUP and POLLERR also go to pass, where recv returns 0 or -1 and ends the loop.
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            open = pass(server, client);
        if (open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            open = pass(client, server);
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    if (server >= 0) {
        ::shutdown(server, SHUT_RDWR);
        ::close(server);
    }
}

} // namespace hestova::testing
