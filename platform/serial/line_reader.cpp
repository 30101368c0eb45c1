/*
 * Reads a serial descriptor on its own thread and passes each chunk to the sink with the silence
 * before it, in character times. The constructor starts the thread, and the destructor wakes it
 * through an eventfd, joins it, then closes the eventfd. Poll or read errors, and end of file as
 * broken_pipe, reach the failure callback once, after which the thread ends.
 */
#include "serial/line_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace zv {

LineReader::LineReader(int fd, std::chrono::nanoseconds characterTime, Sink sink, Failure failure)
    : fd_(fd), characterTime_(characterTime.count()), sink_(std::move(sink)), failure_(std::move(failure)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        throw std::system_error(errno, std::system_category(), "eventfd");
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

LineReader::~LineReader() {
    thread_.request_stop();
    const std::uint64_t one = 1;
    // The eventfd write wakes a poll that would otherwise wait forever. The join comes before
    // close so the thread never polls a closed descriptor.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    ::close(wake_);
}

void LineReader::run(std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    std::array<char, 512> chunk;
    auto previous = Clock::now(); // nothing arrived since the port was opened
    while (!stop.stop_requested()) {
        std::array<pollfd, 2> wait{pollfd{fd_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        if (::poll(wait.data(), wait.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            failure_({errno, std::system_category()});
            return;
        }
        if (stop.stop_requested() || wait[1].revents != 0)
            return;
        const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        const auto now = Clock::now();
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            failure_(n < 0 ? std::error_code(errno, std::system_category())
                           : std::make_error_code(std::errc::broken_pipe));
            return;
        }
        // For example, at 1 ms per character, 10 ms since the previous read with 4 bytes read
        // gives 10 - 4 = 6 character times. A zero character time counts as 1 ns, and negative
        // results clamp to 0.
        const double character =
            static_cast<double>(std::max<std::chrono::nanoseconds::rep>(characterTime_, 1));
        const double elapsed = static_cast<double>(std::chrono::nanoseconds(now - previous).count());
        previous = now;
        sink_({chunk.data(), static_cast<std::size_t>(n)},
              std::max(0.0, elapsed / character - static_cast<double>(n)));
    }
}

} // namespace zv
