/*
 * Converts a moment to the local date with localtime_r in the process's time zone, writes it as
 * yyyymmdd, and hashes that text with zv::md5.
 */
#include "link/PeerDigest.h"

#include "crypto/digest.h"

#include <ctime>

namespace invoice {

std::string localDateText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

PeerDigest peerDigest(std::chrono::system_clock::time_point when) {
    return zv::md5(localDateText(when));
}

} // namespace invoice
