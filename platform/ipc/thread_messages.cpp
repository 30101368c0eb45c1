/*
 * Carries ThreadMessage values between processes as 12-byte datagrams over Unix sockets. A
 * receiver binds a socket named "t<id>" in ipcSocketFolder(). postThreadMessage opens a fresh
 * unbound socket for each message and sends to that path without blocking. Each field is written
 * as four little-endian bytes, so both sides agree on the layout whatever the host byte order. A
 * receiver exists only while its ThreadMessageQueue lives, and its destructor removes the path.
 */
#include "ipc/thread_messages.h"

#include "ipc/ipc_namespace.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace zv {
namespace {

// Three 32-bit fields, four bytes each.
constexpr std::size_t kRecordSize = 12;

std::optional<sockaddr_un> socketAddress(std::uint32_t threadId) {
    const auto folder = ipcSocketFolder();
    if (!folder)
        return std::nullopt;
    const std::string path = (*folder / ("t" + std::to_string(threadId))).string();
    sockaddr_un address{};
    // The path and its NUL must fit in sun_path. A longer path makes posting return false and
    // makes the queue constructor throw.
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void putLittleEndian(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getLittleEndian(const unsigned char* in) {
    // in[3] is widened to 32 bits before the shift by 24, since an unsigned char promotes to int
    // and a byte of 0x80 or more shifted that far would overflow int.
    return in[0] | in[1] << 8 | in[2] << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

} // namespace

std::uint32_t currentThreadId() {
    return static_cast<std::uint32_t>(::gettid());
}

bool postThreadMessage(std::uint32_t threadId, const ThreadMessage& message) {
    if (threadId == 0)
        return false;
    const auto address = socketAddress(threadId);
    if (!address)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    unsigned char record[kRecordSize];
    putLittleEndian(record, message.message);
    putLittleEndian(record + 4, message.wParam);
    putLittleEndian(record + 8, static_cast<std::uint32_t>(message.lParam));
    // With MSG_DONTWAIT, a full receiver queue makes sendto fail instead of blocking, and a path
    // with no bound socket fails as well. Only a complete 12-byte send counts as sent.
    const bool sent =
        ::sendto(fd, record, sizeof record, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&*address),
                 sizeof *address) == static_cast<ssize_t>(sizeof record);
    ::close(fd);
    return sent;
}

ThreadMessageQueue::ThreadMessageQueue() : threadId_(currentThreadId()) {
    const auto address = socketAddress(threadId_);
    if (!address)
        throw std::system_error(EACCES, std::generic_category(), "no private folder for thread messages");
    path_ = address->sun_path;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "thread message socket");
    ::unlink(path_.c_str()); // left by an ended thread of the same id
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        // errno is saved before close(), which may change it.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "thread message socket " + path_.string());
    }
}

ThreadMessageQueue::~ThreadMessageQueue() {
    ::close(fd_);
    ::unlink(path_.c_str());
}

std::optional<ThreadMessage> ThreadMessageQueue::receive(std::chrono::milliseconds timeout) {
    pollfd waiting{fd_, POLLIN, 0};
    // A timeout of five seconds waits up to 5000 ms. A result of 0 (timed out) or -1 (error,
    // including an interrupted poll) both give no message.
    const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    if (ready <= 0)
        return std::nullopt;
    unsigned char record[kRecordSize];
    // A shorter datagram is consumed and reported as no message; a longer one is cut to its first
    // 12 bytes.
    if (::recv(fd_, record, sizeof record, MSG_DONTWAIT) != static_cast<ssize_t>(sizeof record))
        return std::nullopt;
    // lParam keeps its sign through its bit pattern: -7 is sent as F9 FF FF FF, read back as
    // 0xFFFFFFF9, and cast back to -7.
    return ThreadMessage{getLittleEndian(record), getLittleEndian(record + 4),
                         static_cast<std::int32_t>(getLittleEndian(record + 8))};
}

} // namespace zv
