#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <termios.h>
#include <vector>

namespace zv::testing {

// A pseudo-terminal standing in for a serial device: the code under test opens the slave side (through a
// COM<n> link), the test reads what arrives on the master side. One slave descriptor stays open for the
// life of the object so that settings persist between the opens of the code under test.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }
    // Settings of the line as the code under test left them.
    termios lineSettings() const;
    // Bytes that arrive within the idle time of each other.
    std::vector<std::uint8_t> read(std::chrono::milliseconds idle = std::chrono::milliseconds(50));
    // Everything written to the slave so far: a marker is written behind it and read back. Bytes that
    // arrive behind the marker (a writer that keeps sending) are kept for the next read or drain.
    std::vector<std::uint8_t> drain();
    // Sends bytes to the slave side (as a device would).
    void send(const std::vector<std::uint8_t>& bytes);

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::vector<std::uint8_t> pending_;
};

// A temporary folder of COM<n> links named by SERIAL_PORT_DIR while the object lives.
class ComPortFolder {
public:
    ComPortFolder();
    ~ComPortFolder();
    ComPortFolder(const ComPortFolder&) = delete;
    ComPortFolder& operator=(const ComPortFolder&) = delete;

    void link(int number, const std::string& devicePath);
    void unlink(int number);
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Number of open descriptors of this process.
int openDescriptorCount();

} // namespace zv::testing
