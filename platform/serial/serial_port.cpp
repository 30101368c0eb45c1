/*
 * Opens serial devices by COM name and drives them in raw mode through termios, advisory locks and
 * ioctls. open must succeed first; until then every other call reports bad_file_descriptor.
 * configure stores the rate and character length that write uses for its time limits and
 * characterTime reports, so writing before configure is timed at 9600 and 10 bits. The line is set
 * to return at once, so read waits with poll and write waits on the kernel's output queue.
 */
#include "serial/serial_port.h"

#include "serial/port_name.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zv {
namespace {

struct RateCode {
    int rate;
    speed_t code;
};

// Only the rates listed here pass configure and isStandardBaudRate; 9601, for example, is refused.
constexpr std::array kRates{
    RateCode{50, B50},           RateCode{75, B75},           RateCode{110, B110},
    RateCode{134, B134},         RateCode{150, B150},         RateCode{200, B200},
    RateCode{300, B300},         RateCode{600, B600},         RateCode{1200, B1200},
    RateCode{1800, B1800},       RateCode{2400, B2400},       RateCode{4800, B4800},
    RateCode{9600, B9600},       RateCode{19200, B19200},     RateCode{38400, B38400},
    RateCode{57600, B57600},     RateCode{115200, B115200},   RateCode{230400, B230400},
    RateCode{460800, B460800},   RateCode{500000, B500000},   RateCode{576000, B576000},
    RateCode{921600, B921600},   RateCode{1000000, B1000000}, RateCode{1152000, B1152000},
    RateCode{1500000, B1500000}, RateCode{2000000, B2000000}, RateCode{2500000, B2500000},
    RateCode{3000000, B3000000}, RateCode{3500000, B3500000}, RateCode{4000000, B4000000},
};

// Reads errno, so it must run straight after the failing call and before any cleanup call can
// overwrite it.
std::error_code lastError() {
    return {errno, std::system_category()};
}

const RateCode* findRate(int baudRate) {
    const auto it =
        std::find_if(kRates.begin(), kRates.end(), [&](const RateCode& r) { return r.rate == baudRate; });
    return it == kRates.end() ? nullptr : &*it;
}

// The default only serves 8, since configure refuses counts outside 5 to 8 before calling this.
tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// With CMSPAR the parity bit is fixed instead of computed: PARODD sends it as 1 (mark), its
// absence as 0 (space). The final return covers values outside the enum.
tcflag_t parityFlags(Parity parity) {
    switch (parity) {
    case Parity::None:
        return 0;
    case Parity::Odd:
        return PARENB | PARODD;
    case Parity::Even:
        return PARENB;
    case Parity::Mark:
        return PARENB | CMSPAR | PARODD;
    case Parity::Space:
        return PARENB | CMSPAR;
    }
    return 0;
}

// A failing query counts as an empty queue, so write and purge stop waiting or flushing rather
// than fail; negative counts become 0.
int queuedOutput(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
        return 0;
    return std::max(queued, 0);
}

} // namespace

bool isStandardBaudRate(int baudRate) {
    return findRate(baudRate) != nullptr;
}

SerialPort::~SerialPort() {
    close();
}

// The source is left at -1 so its destructor closes nothing.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), baudRate_(other.baudRate_),
      bitsPerCharacter_(other.bitsPerCharacter_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        baudRate_ = other.baudRate_;
        bitsPerCharacter_ = other.bitsPerCharacter_;
    }
    return *this;
}

std::error_code SerialPort::open(std::string_view portName, PortAccess access) {
    close();
    const auto path = serialDevicePath(portName);
    if (!path)
        return std::make_error_code(std::errc::invalid_argument);
    // O_NONBLOCK keeps the open from waiting on modem lines and makes write see EAGAIN instead of
    // blocking; O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    termios current{};
    // Also rejects a path that is not a terminal, closing the descriptor so a failed open leaks
    // nothing.
    if (::tcgetattr(fd, &current) != 0) {
        const auto error = lastError();
        ::close(fd);
        return error;
    }
    const bool exclusive = access == PortAccess::Exclusive;
    // The lock is taken without waiting: shared locks coexist, an exclusive one excludes all
    // others across processes. Any failure, whatever errno says, is reported as busy.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return std::make_error_code(std::errc::device_or_resource_busy);
    }
    // TIOCEXCL makes later opens of the device fail, also for processes that take no lock.
    if (exclusive)
        ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    return {};
}

// Clears exclusive mode before closing so the next open is not refused; closing the descriptor
// also releases its lock.
void SerialPort::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

std::error_code SerialPort::configure(const SerialSettings& settings) {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    const RateCode* rate = findRate(settings.baudRate);
    // Everything is checked before the line is touched, so a bad rate or data size leaves the port
    // as it was.
    if (rate == nullptr || settings.dataBits < 5 || settings.dataBits > 8)
        return std::make_error_code(std::errc::invalid_argument);

    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return lastError();
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (settings.parityCheck)
        t.c_iflag |= INPCK;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | characterSize(settings.dataBits) | parityFlags(settings.parity);
    if (settings.stopBits == StopBits::Two)
        t.c_cflag |= CSTOPB;
    // VMIN and VTIME of 0 make a read return at once with what is buffered, which is why read
    // waits with poll first.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, rate->code);
    ::cfsetospeed(&t, rate->code);
    // TCSADRAIN applies the change after pending output has been sent.
    if (::tcsetattr(fd_, TCSADRAIN, &t) != 0)
        return lastError();

    baudRate_ = settings.baudRate;
    bitsPerCharacter_ = settings.bitsPerCharacter();
    return {};
}

std::error_code SerialPort::setModemLines(bool dtr, bool rts) {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    // Each line lands in exactly one mask: dtr true and rts false raise DTR through TIOCMBIS and
    // lower RTS through TIOCMBIC; an empty mask skips its call.
    int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int lower = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (raise != 0 && ::ioctl(fd_, TIOCMBIS, &raise) != 0)
        return lastError();
    if (lower != 0 && ::ioctl(fd_, TIOCMBIC, &lower) != 0)
        return lastError();
    return {};
}

std::error_code SerialPort::purge(PurgeTarget target) {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    // Output is flushed only while bytes wait in the port's queue: bytes that have left it are not recalled
    // (a pseudo-terminal would drop them from its peer's buffer).
    const bool input = target != PurgeTarget::Output;
    const bool output = target != PurgeTarget::Input && queuedOutput(fd_) > 0;
    // Both with nothing queued flushes input only; Output with nothing queued makes no call at
    // all.
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if ((input || output) && ::tcflush(fd_, queue) != 0)
        return lastError();
    return {};
}

WriteResult SerialPort::write(std::span<const std::uint8_t> data, std::chrono::milliseconds margin) {
    using Clock = std::chrono::steady_clock;
    WriteResult result;
    if (fd_ < 0) {
        result.error = std::make_error_code(std::errc::bad_file_descriptor);
        return result;
    }
    // Line time in milliseconds, rounded up: 8 bytes at 4800 with 10 bits give (80000 + 4799) /
    // 4800 = 17 ms, so the default deadline is 2 × 17 + 200 = 234 ms away.
    const auto transmission = std::chrono::milliseconds(
        (static_cast<long long>(data.size()) * bitsPerCharacter_ * 1000 + baudRate_ - 1) / baudRate_);
    const auto deadline = Clock::now() + 2 * transmission + margin;

    bool first = true;
    while (result.written < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + result.written, data.size() - result.written);
        if (n > 0) {
            result.written += static_cast<std::size_t>(n);
            // Holds only when the first write call took every byte.
            result.immediate = first && result.written == data.size();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            result.error = lastError();
            return result;
        }
        first = false;
        if (result.written == data.size())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }

    // Bytes the kernel took may still sit in the output queue; the loop sleeps for their estimated
    // line time, clamped to 0.5–20 ms, and asks again. 100 bytes at 9600 with 10 bits estimate
    // 104166 µs, so it sleeps 20 ms.
    int queued = queuedOutput(fd_);
    while (queued > 0 && Clock::now() < deadline) {
        const auto wait = std::chrono::microseconds(static_cast<long long>(queued) * bitsPerCharacter_ *
                                                    1'000'000 / baudRate_);
        std::this_thread::sleep_for(
            std::clamp(wait, std::chrono::microseconds(500), std::chrono::microseconds(20'000)));
        queued = queuedOutput(fd_);
    }
    // Bytes still queued at the deadline are discarded and taken off written, which then counts
    // only bytes that left; min keeps it from going below zero.
    if (queued > 0) {
        ::tcflush(fd_, TCOFLUSH);
        result.written -= std::min<std::size_t>(result.written, static_cast<std::size_t>(queued));
    }
    result.complete = result.written == data.size();
    return result;
}

std::size_t SerialPort::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                             std::error_code& error) {
    error.clear();
    if (fd_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return 0;
    }
    // A time-out returns 0 with error left clear.
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        error = lastError();
        return 0;
    }
    if (ready == 0)
        return 0;
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // EAGAIN after poll reported input counts as nothing read, not as an error.
    if (n < 0) {
        if (errno != EAGAIN)
            error = lastError();
        return 0;
    }
    return static_cast<std::size_t>(n);
}

} // namespace zv
