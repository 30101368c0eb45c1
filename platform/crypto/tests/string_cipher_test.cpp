/*
 * Checks the string cipher's round trip, length rule and determinism, its behaviour on wrong keys
 * and bad input, and its agreement with the same transform built from openssl command-line steps.
 */
#include "crypto/string_cipher.h"
#include "shell.h"
#include "text/gbk.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Test data only: the password key text and a 12-character seal key text.
constexpr const char* passwordKey = "korvatum7!3";
constexpr const char* sealKey = "seal-key-012";

TEST(StringCipher, RoundTripsWithTheLengthRule) {
    const std::string texts[] = {
        "", "r", "ro", "abc", "abcd", "root", "中文密码", "混合Mixed 123!@#", std::string(100, 'x')};
    // Each text is tried under two ASCII keys and a Chinese key, whose GBK form is what gets
    // hashed.
    for (const char* key : {passwordKey, sealKey, "中文钥匙"}) {
        for (const std::string& text : texts) {
            const std::string cipher = encryptString(text, key);
            // The length rule counts GBK bytes, not UTF-8 bytes. The four Chinese characters of
            // 中文密码 are two GBK bytes each, 8 bytes in all, so the cipher has 4 * ((8 + 2) / 3) =
            // 12 characters.
            const std::size_t bytes = gbkByteLength(text);
            EXPECT_EQ(cipher.size(), 4 * ((bytes + 2) / 3)) << text;
            EXPECT_EQ(decryptString(cipher, key), text) << text;
            EXPECT_EQ(encryptString(text, key), cipher) << "not deterministic: " << text;
        }
    }
    // Zero bytes give zero groups, so the empty text enciphers to the empty text.
    EXPECT_EQ(encryptString("", passwordKey), "");
    const std::string three = encryptString("abc", passwordKey);
    // Three bytes fill one group exactly, so no padding appears.
    EXPECT_EQ(three.size(), 4u);
    EXPECT_EQ(three.find('='), std::string::npos);
    const std::string four = encryptString("abcd", passwordKey);
    EXPECT_EQ(four.size(), 8u);
    // Four bytes need a second group holding one byte, which ends in two '='.
    EXPECT_EQ(four.substr(6), "==");
}

TEST(StringCipher, KeysGiveDifferentTexts) {
    // Different key texts give different keys, so the same plain text enciphers differently.
    EXPECT_NE(encryptString("root", passwordKey), encryptString("root", sealKey));
    EXPECT_NE(encryptString("2024000123", passwordKey), encryptString("2024000123", sealKey));
}

TEST(StringCipher, DecipheringNeverFails) {
    EXPECT_EQ(decryptString("", passwordKey), "");
    EXPECT_EQ(decryptString("Zm9", passwordKey), "");
    // Twelve characters are three groups, nine bytes, whatever the characters are.
    EXPECT_EQ(decryptBytes("@@@@!!!!####", passwordKey).size(), 9u); // not Base64: other bytes
    // A wrong key gives other text or none, never the plain text and never an exception.
    for (const char* text : {"root", "中文密码", "123456"}) {
        const auto plain = decryptString(encryptString(text, passwordKey), sealKey);
        // Only inequality is required: the result may be another text or nullopt.
        EXPECT_NE(plain, std::optional<std::string>(text));
    }
    // Bytes that are not GBK text: nullopt.
    const std::string notGbk = encryptBytes("\xff\xff", passwordKey);
    EXPECT_EQ(decryptString(notGbk, passwordKey), std::nullopt);
    // The raw bytes do decipher under the right key; only the GBK step fails.
    EXPECT_EQ(decryptBytes(notGbk, passwordKey), "\xff\xff");
}

// The same transform computed by the openssl command line: key = SHA-1 digest + 00000000,
// IV = Triple DES of a zero block, 8-bit CFB, Base64.
TEST(StringCipher, AgreesWithTheOpensslCommandLine) {
    char pattern[] = "/tmp/cipher_test.XXXXXX";
    // mkdtemp replaces the X's of pattern in place, so pattern then names the new directory.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string keyFile = (dir / "key").string();
    const std::string plainFile = (dir / "plain").string();
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{passwordKey, "root"},
                 {passwordKey, "中文密码123"},
                 {sealKey, "1234567890 一个较长的凭证封存文本 with ASCII"},
                 {"中文钥匙", "x"}};
    for (const auto& c : cases) {
        // Both files hold GBK bytes, since encryptString hashes and enciphers those.
        std::ofstream(keyFile, std::ios::binary) << utf8ToGbk(c.key);
        std::ofstream(plainFile, std::ios::binary) << utf8ToGbk(c.text);
        const auto digest = test::shell("openssl dgst -sha1 -r " + keyFile);
        ASSERT_EQ(digest.status, 0);
        // openssl dgst -r prints the hex digest first. Its 40 digits are the 20 SHA-1 bytes, and
        // eight zero digits complete the 24-byte key.
        const std::string keyHex = digest.output.substr(0, 40) + "00000000";
        // Eight zero bytes through ECB Triple DES without padding give the IV, turned into 16 hex
        // digits with spaces and newlines stripped.
        const auto iv = test::shell("head -c 8 /dev/zero | openssl enc -des-ede3 -nopad -K " + keyHex +
                                    " | od -An -tx1 | tr -d ' \\n'");
        ASSERT_EQ(iv.status, 0);
        ASSERT_EQ(iv.output.size(), 16u);
        const auto cipher = test::shell("openssl enc -des-ede3-cfb8 -K " + keyHex + " -iv " + iv.output +
                                        " -in " + plainFile + " | openssl base64 -A");
        ASSERT_EQ(cipher.status, 0);
        EXPECT_EQ(encryptString(c.text, c.key), cipher.output) << c.text;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zv
