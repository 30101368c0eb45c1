/*
 * Derives a fresh Triple DES key and IV from the key text on each call, enciphers in 8-bit CFB and
 * Base64-encodes the result. The string variants convert UTF-8 to GBK before and back after.
 */
#include "crypto/string_cipher.h"

#include "crypto/base64.h"
#include "crypto/digest.h"
#include "crypto/triple_des.h"
#include "text/gbk.h"

#include <algorithm>

namespace zv {
namespace {

// Key and IV derived together by keyFrom.
struct CipherState {
    TripleDesKey key{};
    DesBlock iv{};
};

// Built afresh for every call: no state survives between calls.
CipherState keyFrom(std::string_view keyText) {
    CipherState state;
    const Sha1Digest digest = sha1(keyText);
    std::copy(digest.begin(), digest.end(), state.key.begin()); // the last four bytes stay zero
    // The IV is the zero block enciphered under the same key.
    state.iv = tripleDesEncryptBlock(state.key, DesBlock{});
    return state;
}

} // namespace

std::string encryptBytes(std::string_view plain, std::string_view key) {
    const CipherState state = keyFrom(key);
    // CFB8 keeps the length, so n bytes become 4 * ceil(n / 3) characters.
    return base64Encode(tripleDesCfb8Encrypt(state.key, state.iv, plain));
}

std::string decryptBytes(std::string_view cipherText, std::string_view key) {
    const CipherState state = keyFrom(key);
    // base64DecodeGroups accepts any text, so this never fails on bad input; it only yields other
    // bytes.
    return tripleDesCfb8Decrypt(state.key, state.iv, base64DecodeGroups(cipherText));
}

std::string encryptString(std::string_view plainUtf8, std::string_view keyUtf8) {
    return encryptBytes(utf8ToGbk(plainUtf8), utf8ToGbk(keyUtf8));
}

std::optional<std::string> decryptString(std::string_view cipherText, std::string_view keyUtf8) {
    // The key's GBK conversion is outside the try, so an EncodingError from it propagates; only a
    // failure to read the deciphered bytes as GBK gives nullopt.
    const std::string plain = decryptBytes(cipherText, utf8ToGbk(keyUtf8));
    try {
        return gbkToUtf8(plain);
    } catch (const EncodingError&) {
        return std::nullopt;
    }
}

} // namespace zv
