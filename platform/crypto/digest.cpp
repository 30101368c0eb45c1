/*
 * Computes SHA-1 and MD5 in one OpenSSL call each, and SHA-256 piece by piece through a context
 * owned by Sha256; any failure throws through throwOpenSslError.
 */
#include "crypto/digest.h"

#include "crypto/openssl_error.h"

#include <openssl/evp.h>

namespace zv {
namespace {

template <std::size_t N>
std::array<unsigned char, N> digest(const EVP_MD* type, std::string_view bytes, const char* name) {
    std::array<unsigned char, N> result{};
    unsigned int size = 0;
    // A digest length other than N counts as failure too, so a partly filled array is never
    // returned.
    if (EVP_Digest(bytes.data(), bytes.size(), result.data(), &size, type, nullptr) != 1 || size != N)
        detail::throwOpenSslError(name);
    return result;
}

// Two lower-case digits per byte, high nibble first: 0xa9 gives "a9".
std::string hexOf(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

} // namespace

Sha1Digest sha1(std::string_view bytes) {
    return digest<20>(EVP_sha1(), bytes, "SHA-1");
}

Md5Digest md5(std::string_view bytes) {
    return digest<16>(EVP_md5(), bytes, "MD5");
}

std::string md5Hex(std::string_view bytes) {
    const Md5Digest digest = md5(bytes);
    return hexOf(digest.data(), digest.size());
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    // A throwing constructor runs no destructor, so the context is freed here before throwing.
    if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        detail::throwOpenSslError("SHA-256");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

// Bytes may arrive in any pieces; the digest depends only on their concatenation.
void Sha256::add(std::string_view bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
        detail::throwOpenSslError("SHA-256");
}

std::string Sha256::hex() {
    std::array<unsigned char, 32> result{};
    unsigned int size = 0;
    // Finalizes the context; the header treats the digest as ended after this.
    if (EVP_DigestFinal_ex(context_, result.data(), &size) != 1 || size != result.size())
        detail::throwOpenSslError("SHA-256");
    return hexOf(result.data(), result.size());
}

} // namespace zv
