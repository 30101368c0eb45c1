#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

namespace zv {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, Two };
enum class PortAccess { Shared, Exclusive };
enum class PurgeTarget { Input, Output, Both };

struct SerialSettings {
    int baudRate = 9600;
    int dataBits = 8; // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool parityCheck = false; // check the parity of received bytes

    // Bits of one character on the line (start, data, parity and stop bits) and the time it takes.
    int bitsPerCharacter() const {
        return 1 + dataBits + (parity == Parity::None ? 0 : 1) + (stopBits == StopBits::Two ? 2 : 1);
    }
    std::chrono::nanoseconds characterTime() const {
        return std::chrono::nanoseconds(1'000'000'000LL * bitsPerCharacter() / baudRate);
    }
};

// True for the standard rates a port can be set to (50 ... 4000000 bits per second).
bool isStandardBaudRate(int baudRate);

struct WriteResult {
    std::size_t written = 0; // bytes that left the port
    bool immediate = false;  // the system took every byte at the first attempt
    bool complete = false;   // every byte was sent within the time allowed
    std::error_code error;
};

// A serial port in raw mode: no input or output processing, no flow control, modem status ignored.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;

    // Opens a "COM<n>" port (see serialDevicePath). Shared opens exclude exclusive ones and vice versa,
    // across processes; an exclusive open also refuses any further open of the device.
    std::error_code open(std::string_view portName, PortAccess access = PortAccess::Shared);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The open file descriptor (for a read notifier), -1 when closed.
    int fd() const { return fd_; }

    // Applies the settings once the pending output has been sent. A rate that is not standard is refused
    // and leaves the port as it was.
    std::error_code configure(const SerialSettings& settings);
    // The time one character takes on the line at the configured rate and framing.
    std::chrono::nanoseconds characterTime() const {
        return std::chrono::nanoseconds(1'000'000'000LL * bitsPerCharacter_ / baudRate_);
    }
    // Raises or lowers DTR and RTS; ports without modem lines report an error.
    std::error_code setModemLines(bool dtr, bool rts);
    // Discards unread input and output not yet sent.
    std::error_code purge(PurgeTarget target = PurgeTarget::Both);

    // Writes and waits until the bytes have left the port, for at most their transmission time at the
    // configured rate plus the margin; output still queued after that is discarded.
    WriteResult write(std::span<const std::uint8_t> data,
                      std::chrono::milliseconds margin = std::chrono::milliseconds(200));
    // Reads what is available, waiting up to the timeout for the first byte; 0 on time-out.
    std::size_t read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                     std::error_code& error);

private:
    int fd_ = -1;
    int baudRate_ = 9600;
    int bitsPerCharacter_ = 10;
};

} // namespace zv
