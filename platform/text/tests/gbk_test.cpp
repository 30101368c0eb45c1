/*
 * Checks the GBK conversions both ways on sample texts. It also checks that invalid input throws
 * EncodingError whose offset() and message both give the first bad byte, and that gbkByteLength
 * counts one byte per ASCII character and two per Chinese one.
 */
#include "text/gbk.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Gbk, ConvertsBothWays) {
    const struct {
        const char* utf8;
        std::string gbk;
    } cases[] = {
        {"", ""},
        {"abc=1\r\n", "abc=1\r\n"},
        {"登录", "\xb5\xc7\xc2\xbc"},
        {"中", "\xd6\xd0"},
        {"€", "\x80"}, // code page 936 maps 0x80 to the euro sign
        {"粮食出入库系统", "\xc1\xb8\xca\xb3\xb3\xf6\xc8\xeb\xbf\xe2\xcf\xb5\xcd\xb3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.utf8;
    }
    // Built with an explicit length of 4, since a plain literal would end at the NUL; the NUL must
    // survive both conversions.
    const std::string withNul("a\0\xd6\xd0", 4);
    EXPECT_EQ(utf8ToGbk(gbkToUtf8(withNul)), withNul);
    // The two-byte character sits after 100000 ASCII bytes, so only a conversion of the whole
    // input passes.
    const std::string large(100000, 'x');
    EXPECT_EQ(gbkToUtf8(utf8ToGbk(large + "中")), large + "中");
}

TEST(Gbk, RefusesWhatItCannotConvertAndSaysWhere) {
    const struct {
        bool toGbk;
        std::string input;
        std::size_t offset;
    } cases[] = {
        {true, "ab\xff", 2},            // not UTF-8
        {true, "\xc3", 0},              // cut-off UTF-8 sequence
        {true, "\xed\xa0\x80", 0},      // UTF-16 surrogate
        {true, "a\xf0\x9f\x98\x80", 1}, // emoji: no GBK code
        {false, "ab\xff", 2},           // no GBK lead byte
        {false, "\xd6", 0},             // lead byte without trail byte
        {false, "a\x81\x20", 1},        // bad trail byte
    };
    for (const auto& c : cases) {
        try {
            c.toGbk ? utf8ToGbk(c.input) : gbkToUtf8(c.input);
            ADD_FAILURE() << "converted " << c.input;
        } catch (const EncodingError& error) {
            EXPECT_EQ(error.offset(), c.offset) << c.input;
            // The message must contain "at byte " followed by the same offset that offset()
            // reports.
            EXPECT_NE(std::string(error.what()).find("at byte " + std::to_string(c.offset)),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(Gbk, ByteLength) {
    EXPECT_EQ(gbkByteLength(""), 0u);
    EXPECT_EQ(gbkByteLength("abc"), 3u);
    // a中b is 1 + 2 + 1 = 4 bytes; the seven characters below take 7 × 2 = 14.
    EXPECT_EQ(gbkByteLength("a中b"), 4u);
    EXPECT_EQ(gbkByteLength("粮食出入库系统"), 14u);
    EXPECT_THROW(gbkByteLength("\xf0\x9f\x98\x80"), EncodingError);
}

} // namespace
} // namespace zv
