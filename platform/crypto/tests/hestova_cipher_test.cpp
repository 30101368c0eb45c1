/*
 * Runs the hestova-cipher command named by HESTOVA_CIPHER and compares its output and exit status
 * with the library.
 */
#include "crypto/string_cipher.h"
#include "shell.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::quoted;
using test::shell;

const std::string tool = HESTOVA_CIPHER;

TEST(HestovaCipherTool, EnciphersAndDeciphers) {
    const std::string cipher = encryptString("数据库密码", "korvatum7!3");
    EXPECT_EQ(shell(tool + " enc " + quoted("korvatum7!3") + " " + quoted("数据库密码")).output,
              cipher + "\n");
    EXPECT_EQ(shell(tool + " dec " + quoted("korvatum7!3") + " " + quoted(cipher)).output, "数据库密码\n");
    // A text of "-" reads one line from standard input, and the line's newline is not part of the
    // enciphered text.
    EXPECT_EQ(shell("printf 'secret\\n' | " + tool + " enc key -").output,
              encryptString("secret", "key") + "\n");
}

TEST(HestovaCipherTool, RefusesBadUse) {
    // rfind at position 0 tests that the output starts with the usage line.
    EXPECT_EQ(shell(tool + " 2>&1").output.rfind("usage: hestova-cipher enc|dec", 0), 0u);
    EXPECT_EQ(shell(tool + " enc key 2>/dev/null").status, 2);
    EXPECT_EQ(shell(tool + " crypt key text 2>/dev/null").status, 2);
    // The raw bytes 0xff 0xff are not GBK, so deciphering them through the tool must exit with 1.
    const std::string notGbk = encryptBytes("\xff\xff", "key");
    const auto wrong = shell(tool + " dec key " + quoted(notGbk) + " 2>&1");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("does not decipher"), std::string::npos);
}

} // namespace
} // namespace zv
