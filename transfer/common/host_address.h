#pragma once

#include <string>

namespace transfer {

// "<host name>-<first local IPv4 address>", as the upload records the sending computer in 上传IP;
// the address is 127.0.0.1 when no other interface is up.
std::string hostAddress();

} // namespace transfer
