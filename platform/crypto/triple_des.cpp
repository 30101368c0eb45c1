/*
 * Runs Triple DES through one OpenSSL helper with padding always off. It serves a single ECB block
 * for values derived from the key, and 8-bit CFB in both directions.
 */
#include "crypto/triple_des.h"

#include "crypto/openssl_error.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace zv {
namespace {

std::string run(const EVP_CIPHER* cipher, const TripleDesKey& key, const unsigned char* iv, bool encrypt,
                std::string_view input) {
    // The unique_ptr frees the context on every exit, including the throws below.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    // Padding is turned off so ECB on one 8-byte block gives exactly 8 bytes and CFB output
    // matches the input length.
    if (!context ||
        EVP_CipherInit_ex2(context.get(), cipher, key.data(), iv, encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        detail::throwOpenSslError("Triple DES set-up");
    // Eight spare bytes leave room for anything the final call writes after the update.
    std::string output(input.size() + 8, '\0');
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        detail::throwOpenSslError("Triple DES");
    // Trims to what OpenSSL actually wrote, e.g. 8 bytes for one ECB block.
    output.resize(static_cast<std::size_t>(written + last));
    return output;
}

} // namespace

DesBlock tripleDesEncryptBlock(const TripleDesKey& key, const DesBlock& block) {
    // ECB takes no IV, hence nullptr.
    const std::string out = run(EVP_des_ede3_ecb(), key, nullptr, true,
                                std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    DesBlock result;
    // With padding off the output is exactly one block, so the copy fills result.
    std::copy(out.begin(), out.end(), result.begin());
    return result;
}

std::string tripleDesCfb8Encrypt(const TripleDesKey& key, const DesBlock& iv, std::string_view bytes) {
    return run(EVP_des_ede3_cfb8(), key, iv.data(), true, bytes);
}

std::string tripleDesCfb8Decrypt(const TripleDesKey& key, const DesBlock& iv, std::string_view bytes) {
    // Differs from encryption only in the direction flag passed to run.
    return run(EVP_des_ede3_cfb8(), key, iv.data(), false, bytes);
}

} // namespace zv
