// Failures of the device stand-ins, with a text that the windows can show.
#pragma once

#include <stdexcept>

namespace zv {

class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zv
