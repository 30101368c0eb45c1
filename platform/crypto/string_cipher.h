// The string cipher of stored passwords and voucher seals: the key is the SHA-1 digest of the key
// text, Triple DES (EDE, K3 = digest bytes 16-19 and four zero bytes) in 8-bit cipher feedback
// from IV = E(zero block), Base64 out. Deterministic: the same text and key give the same cipher
// text, of 4 * ceil(n / 3) characters for n bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

// On the GBK bytes of the UTF-8 texts; throws EncodingError for text without a GBK code.
std::string encryptString(std::string_view plainUtf8, std::string_view keyUtf8);

// The inverse of encryptString. Never fails on the cipher text itself (bad Base64 gives other
// bytes, fewer than four characters give the empty text); when the deciphered bytes are not GBK
// text, as with a wrong key, the result is nullopt.
std::optional<std::string> decryptString(std::string_view cipherText, std::string_view keyUtf8);

// The same on raw bytes (plain text and key text as the system code page gives them).
std::string encryptBytes(std::string_view plain, std::string_view key);
std::string decryptBytes(std::string_view cipherText, std::string_view key);

} // namespace zv
