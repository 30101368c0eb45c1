// Message digests on OpenSSL.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace zv {

using Sha1Digest = std::array<unsigned char, 20>;
using Md5Digest = std::array<unsigned char, 16>;

Sha1Digest sha1(std::string_view bytes);
Md5Digest md5(std::string_view bytes);
// Lower-case hexadecimal digits of the MD5 digest.
std::string md5Hex(std::string_view bytes);

// SHA-256 of bytes added piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // Lower-case hexadecimal digits of the digest of what was added; ends the digest.
    std::string hex();

private:
    evp_md_ctx_st* context_;
};

} // namespace zv
