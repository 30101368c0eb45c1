/*
 * Checks Triple DES, the digests and Base64 against published vectors, using hex helpers to write
 * bytes as text.
 */
#include "crypto/base64.h"
#include "crypto/digest.h"
#include "crypto/triple_des.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Reads N bytes from the first 2N hex digits, two digits per byte.
template <std::size_t N>
std::array<unsigned char, N> fromHex(std::string_view hex) {
    std::array<unsigned char, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return bytes;
}

template <std::size_t N>
std::string toHex(const std::array<unsigned char, N>& bytes) {
    std::string hex;
    // Room for two digits and the terminating NUL that snprintf writes.
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

TEST(TripleDes, MatchesPublishedVectors) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        // NIST SP 800-67 example: "The qufck brown fox jump" with three distinct keys.
        {"0123456789abcdef23456789abcdef01456789abcdef0123", "5468652071756663", "a826fd8ce53b855f"},
        {"0123456789abcdef23456789abcdef01456789abcdef0123", "6b2062726f776e20", "cce21c8112256fe6"},
        {"0123456789abcdef23456789abcdef01456789abcdef0123", "666f78206a756d70", "68d5c05dd9b6b900"},
        // The classic single-DES vector: three equal keys reduce EDE to one DES.
        {"133457799bbcdff1133457799bbcdff1133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    };
    // Each key is 48 hex digits: K1, K2 and K3 in order.
    for (const auto& c : cases)
        EXPECT_EQ(toHex(tripleDesEncryptBlock(fromHex<24>(c.key), fromHex<8>(c.plain))), c.cipher) << c.plain;
}

TEST(Digest, MatchesPublishedVectors) {
    // sha1 returns raw bytes, so toHex renders them; md5Hex does its own conversion and is checked
    // here on the empty and a short input.
    EXPECT_EQ(toHex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(toHex(md5("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
    // FIPS 180-2's two-block message, added in pieces that cross its blocks.
    Sha256 sha256;
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // Pieces of five characters; substr clips the last piece to the one character left of the 56.
    for (std::size_t at = 0; at < message.size(); at += 5)
        sha256.add(std::string_view(message).substr(at, 5));
    EXPECT_EQ(sha256.hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Base64, EncodesAndDecodesInGroupsOfFour) {
    const struct {
        const char* bytes;
        const char* text;
    } rfc4648[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}};
    // Each RFC 4648 pair is checked in both directions, covering zero, one and two padding
    // characters.
    for (const auto& c : rfc4648) {
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64DecodeGroups(c.text), c.bytes);
    }
    // Built with an explicit length because the literal holds a zero byte; this covers '/' and a
    // zero byte.
    EXPECT_EQ(base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(base64DecodeGroups("//4A"), std::string("\xff\xfe\x00", 3));
    EXPECT_EQ(base64DecodeGroups("Zm9"), "");        // shorter than a group
    EXPECT_EQ(base64DecodeGroups("Zm9vYmF"), "foo"); // a trailing part-group is ignored
    // Characters outside the alphabet count as zero bits, so one group gives three zero bytes.
    EXPECT_EQ(base64DecodeGroups("!!!!"), std::string(3, '\0'));
}

} // namespace
} // namespace zv
