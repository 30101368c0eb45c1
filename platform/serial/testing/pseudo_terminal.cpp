/*
 * Test helpers: a pseudo-terminal pair standing in for a serial device, a temporary folder of
 * COM<n> symbolic links published through SERIAL_PORT_DIR, and a descriptor count. Reads on the
 * master always wait with poll first. drain and read share pending_, so bytes found behind drain's
 * marker go to whichever runs next.
 */
#include "serial/testing/pseudo_terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace zv::testing {
namespace {

// Written behind the data by drain and searched for in what the master reads; callers never get it
// back.
const std::vector<std::uint8_t> kMarker{0xE7, 0x3C, 0x5A, 0xC3, 0x7E, 0x81, 0x24, 0xDB};

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed");
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must succeed before the slave path can be opened.
    check(master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0, "posix_openpt");
    slavePath_ = ::ptsname(master_);
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(slave_ >= 0, "open slave");
    // Raw mode on the master keeps bytes from being translated on their way through.
    termios t{};
    ::tcgetattr(master_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    ::close(slave_);
    ::close(master_);
}

termios PseudoTerminal::lineSettings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

std::vector<std::uint8_t> PseudoTerminal::read(std::chrono::milliseconds idle) {
    // Starts with bytes drain left behind its marker, then collects until nothing arrives within
    // idle.
    std::vector<std::uint8_t> bytes = std::exchange(pending_, {});
    std::uint8_t buffer[256];
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(idle.count())) <= 0)
            return bytes;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// The marker enters the slave after everything the code under test wrote there, so once it shows
// up on the master all earlier bytes have too; check throws after 5 seconds without it.
std::vector<std::uint8_t> PseudoTerminal::drain() {
    check(::write(slave_, kMarker.data(), kMarker.size()) == static_cast<ssize_t>(kMarker.size()),
          "write marker");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::uint8_t> bytes = std::exchange(pending_, {});
    std::uint8_t buffer[256];
    for (;;) {
        const auto marker = std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end());
        if (marker != bytes.end()) {
            // Bytes behind the marker are kept; the marker itself is dropped.
            pending_.assign(marker + static_cast<long>(kMarker.size()), bytes.end());
            bytes.erase(marker, bytes.end());
            return bytes;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{master_, POLLIN, 0};
        check(left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0, "marker read");
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// Bytes written to the master become input for whoever reads the slave.
void PseudoTerminal::send(const std::vector<std::uint8_t>& bytes) {
    check(::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write master");
}

ComPortFolder::ComPortFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "comports.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string must be writable.
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    dir_ = pattern;
    ::setenv("SERIAL_PORT_DIR", dir_.c_str(), 1);
}

ComPortFolder::~ComPortFolder() {
    ::unsetenv("SERIAL_PORT_DIR");
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(dir_, ignored);
}

void ComPortFolder::link(int number, const std::string& devicePath) {
    // create_symlink fails on an existing entry, so any old link goes first.
    unlink(number);
    std::filesystem::create_symlink(devicePath, dir_ / ("COM" + std::to_string(number)));
}

void ComPortFolder::unlink(int number) {
    std::error_code ignored;
    std::filesystem::remove(dir_ / ("COM" + std::to_string(number)), ignored);
}

int openDescriptorCount() {
    int count = 0;
    // The iterator's own descriptor is counted too, equally in each call, so counts compare.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace zv::testing
