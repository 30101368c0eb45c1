/*
 * Turns a COM<n> port name into a device path, either an entry of the SERIAL_PORT_DIR folder or a
 * numbered ttyS device.
 */
#include "serial/port_name.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace zv {

std::optional<std::string> serialDevicePath(std::string_view portName) {
    // The limits allow "COM" plus one to nine digits, which always fit an unsigned.
    if (portName.size() < 4 || portName.size() > 12)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i])
            return std::nullopt;
    }
    const std::string_view digits = portName.substr(3);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number == 0)
        return std::nullopt;

    const char* dir = std::getenv("SERIAL_PORT_DIR");
    if (dir != nullptr && *dir != '\0')
        return std::string(dir) + "/COM" + std::to_string(number);
    // The number is printed anew, so "COM007" gives /dev/ttyS6.
    return "/dev/ttyS" + std::to_string(number - 1);
}

} // namespace zv
