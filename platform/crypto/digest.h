// Message digests on OpenSSL.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zv {

using Sha1Digest = std::array<unsigned char, 20>;
using Md5Digest = std::array<unsigned char, 16>;

Sha1Digest sha1(std::string_view bytes);
Md5Digest md5(std::string_view bytes);
// Lower-case hexadecimal digits of the MD5 digest.
std::string md5Hex(std::string_view bytes);

} // namespace zv
