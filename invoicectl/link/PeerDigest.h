// The presence digest by which the control knows the genuine tax invoicing software: MD5 of the
// local date written as yyyymmdd. Both sides compute it with this one function.
#pragma once

#include <array>
#include <chrono>
#include <string>

namespace invoice {

using PeerDigest = std::array<unsigned char, 16>;

// The date text of a moment in local time, "yyyymmdd".
std::string localDateText(std::chrono::system_clock::time_point when);
PeerDigest peerDigest(std::chrono::system_clock::time_point when);

} // namespace invoice
