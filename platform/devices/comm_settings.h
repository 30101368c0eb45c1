// The serial line settings text of the comm control.
#pragma once

#include "devices/device_error.h"
#include "serial/serial_port.h"

#include <string_view>

namespace zv {

// "baud,parity,data bits,stop bits" as in "9600,n,8,1": parity n, e, o, m or s (any case); 5 to 8
// data bits; stop bits 1, 2, or 1.5 with 5 data bits. Throws DeviceError for any other text.
SerialSettings parseCommSettings(std::string_view text);

} // namespace zv
