// Triple DES (encrypt-decrypt-encrypt with three keys) on OpenSSL.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zv {

using TripleDesKey = std::array<unsigned char, 24>; // K1, K2, K3; parity bits ignored
using DesBlock = std::array<unsigned char, 8>;

// E(x) = Enc_K3(Dec_K2(Enc_K1(x))) on one block.
DesBlock tripleDesEncryptBlock(const TripleDesKey& key, const DesBlock& block);

// 8-bit cipher feedback starting from iv; the output has the input's length.
std::string tripleDesCfb8Encrypt(const TripleDesKey& key, const DesBlock& iv, std::string_view bytes);
std::string tripleDesCfb8Decrypt(const TripleDesKey& key, const DesBlock& iv, std::string_view bytes);

} // namespace zv
