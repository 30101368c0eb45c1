#include "crypto/digest.h"

#include "crypto/openssl_error.h"

#include <openssl/evp.h>

namespace zv {
namespace {

template <std::size_t N>
std::array<unsigned char, N> digest(const EVP_MD* type, std::string_view bytes, const char* name) {
    std::array<unsigned char, N> result{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), result.data(), &size, type, nullptr) != 1 || size != N)
        detail::throwOpenSslError(name);
    return result;
}

} // namespace

Sha1Digest sha1(std::string_view bytes) {
    return digest<20>(EVP_sha1(), bytes, "SHA-1");
}

Md5Digest md5(std::string_view bytes) {
    return digest<16>(EVP_md5(), bytes, "MD5");
}

std::string md5Hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : md5(bytes)) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

} // namespace zv
