#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

// Device path of a port named "COM<n>" (n >= 1, any letter case): the entry COM<n> in the folder named by
// the environment variable SERIAL_PORT_DIR when it is set, otherwise /dev/ttyS<n-1>. Other names have none.
std::optional<std::string> serialDevicePath(std::string_view portName);

} // namespace zv
