#pragma once

#include "ptz_protocol.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace gyrolo {

inline constexpr int kProtocolCount = 52;

// Name of a protocol index, null outside 0 to 51.
const char* ProtocolName(int index);

// A ready object of a protocol index (null outside 0 to 51): bound to its port, rate and address, its resend
// thread running where the protocol has one.
std::unique_ptr<CPtzProtocol> CreateProtocol(unsigned index, int comPort, int baudRate,
                                             std::optional<std::uint8_t> address);

} // namespace gyrolo
