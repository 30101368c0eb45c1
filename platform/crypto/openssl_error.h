#pragma once

#include <string>

namespace zv::detail {

// Throws std::runtime_error naming the failed step and OpenSSL's first queued error.
[[noreturn]] void throwOpenSslError(const std::string& step);

} // namespace zv::detail
