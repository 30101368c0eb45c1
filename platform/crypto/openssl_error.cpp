/*
 * Builds the exception text from OpenSSL's earliest queued error and empties the queue, so a later
 * failure does not report this one.
 */
#include "crypto/openssl_error.h"

#include <openssl/err.h>
#include <stdexcept>

namespace zv::detail {

void throwOpenSslError(const std::string& step) {
    char text[256] = "unknown error";
    if (const unsigned long code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw std::runtime_error("OpenSSL " + step + " failed: " + text);
}

} // namespace zv::detail
