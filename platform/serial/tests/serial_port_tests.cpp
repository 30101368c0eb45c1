/*
 * GoogleTest cases for the COM name mapping and for SerialPort driven against a pseudo-terminal.
 * The fixture links COM7 to the terminal's slave inside a temporary SERIAL_PORT_DIR folder, so
 * open("COM7") reaches it. An empty error_code is false, which is why success is asserted with
 * ASSERT_FALSE.
 */
#include "serial/port_name.h"
#include "serial/serial_port.h"
#include "serial/testing/pseudo_terminal.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using zv::testing::ComPortFolder;
using zv::testing::PseudoTerminal;

// The variable is cleared first so names map to /dev/ttyS; "COM" is too short, "COM0" has number
// zero and "../COM1" fails the prefix check.
TEST(SerialPortName, MapsComNamesToDevices) {
    ::unsetenv("SERIAL_PORT_DIR");
    EXPECT_EQ(zv::serialDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(zv::serialDevicePath("com12"), "/dev/ttyS11");
    ::setenv("SERIAL_PORT_DIR", "/tmp/ports", 1);
    EXPECT_EQ(zv::serialDevicePath("COM5"), "/tmp/ports/COM5");
    ::unsetenv("SERIAL_PORT_DIR");
    for (const char* bad : {"COM0", "COM", "COMx", "LPT1", "COM-1", "COM1a", "COM+2", "../COM1"})
        EXPECT_FALSE(zv::serialDevicePath(bad)) << bad;
}

class SerialPortOnPty : public ::testing::Test {
protected:
    // ports is declared after pty, so it is destroyed first and SERIAL_PORT_DIR goes away before
    // the terminal closes.
    SerialPortOnPty() { ports.link(7, pty.slavePath()); }

    PseudoTerminal pty;
    ComPortFolder ports;
};

TEST_F(SerialPortOnPty, WritesRawBytesAtTheConfiguredRate) {
    zv::SerialPort port;
    ASSERT_FALSE(port.open("COM7"));
    ASSERT_FALSE(port.configure({.baudRate = 4800}));
    const std::vector<std::uint8_t> bytes{0x80, 0x0A, 0x0D, 0x11, 0x13, 0x03, 0x7F, 0xFF};
    // A pseudo-terminal takes all eight bytes in one call, so the write is expected to be
    // immediate and complete.
    const auto result = port.write(bytes);
    EXPECT_TRUE(result.immediate);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.written, bytes.size());
    EXPECT_EQ(pty.drain(), bytes);

    // Read through the fixture's own slave descriptor after the port set them.
    const termios t = pty.lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
}

TEST_F(SerialPortOnPty, RefusesRatesThatAreNotStandard) {
    zv::SerialPort port;
    ASSERT_FALSE(port.open("COM7"));
    ASSERT_FALSE(port.configure({.baudRate = 2400}));
    // Each refusal must leave the 2400 set before, which the line settings confirm.
    for (int rate : {0, -9600, 12345, 9601})
        EXPECT_EQ(port.configure({.baudRate = rate}), std::errc::invalid_argument) << rate;
    const termios t = pty.lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B2400);
}

TEST_F(SerialPortOnPty, SetsParityModeAndCheck) {
    // A pseudo-terminal drops PARENB but keeps the mode bits.
    struct Case {
        zv::Parity parity;
        tcflag_t bits;
    };
    zv::SerialPort port;
    ASSERT_FALSE(port.open("COM7"));
    for (const auto& c : {Case{zv::Parity::Mark, CMSPAR | PARODD}, Case{zv::Parity::Space, CMSPAR},
                          Case{zv::Parity::Odd, PARODD}, Case{zv::Parity::None, 0}}) {
        ASSERT_FALSE(port.configure({.parity = c.parity, .parityCheck = true}));
        const termios t = pty.lineSettings();
        EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), c.bits);
        // INPCK follows parityCheck alone, so it is expected even with no parity.
        EXPECT_NE(t.c_iflag & INPCK, 0u);
    }
}

TEST_F(SerialPortOnPty, ExclusiveOpenExcludesEveryOtherOpen) {
    zv::SerialPort shared1, shared2, exclusive;
    ASSERT_FALSE(shared1.open("COM7"));
    ASSERT_FALSE(shared2.open("COM7"));
    EXPECT_EQ(exclusive.open("COM7", zv::PortAccess::Exclusive), std::errc::device_or_resource_busy);
    shared1.close();
    shared2.close();
    ASSERT_FALSE(exclusive.open("COM7", zv::PortAccess::Exclusive));
    // The exclusive mode or the lock makes the shared open fail as busy; closing the exclusive
    // port frees both.
    EXPECT_EQ(shared1.open("COM7"), std::errc::device_or_resource_busy);
    exclusive.close();
    EXPECT_FALSE(shared1.open("COM7"));
}

TEST_F(SerialPortOnPty, ReadsWithTimeout) {
    zv::SerialPort port;
    ASSERT_FALSE(port.open("COM7"));
    ASSERT_FALSE(port.configure({}));
    std::uint8_t buffer[16];
    std::error_code error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 50ms, error), 0u);
    // 45 ms leaves room for timer granularity below the 50 ms timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_FALSE(error);

    pty.send({0x02, 0x31, 0x03});
    const auto n = port.read(buffer, 1000ms, error);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(buffer[1], 0x31);
}

TEST_F(SerialPortOnPty, MissingPortLeavesNothingOpen) {
    const int before = zv::testing::openDescriptorCount();
    zv::SerialPort port;
    // No COM8 link exists, so open fails at the device open and the descriptor count must not
    // change.
    EXPECT_TRUE(port.open("COM8"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.fd(), -1);
    EXPECT_EQ(zv::testing::openDescriptorCount(), before);
}

} // namespace
