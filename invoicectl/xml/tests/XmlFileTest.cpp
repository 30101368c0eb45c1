/*
 * Loads and saves files in several encodings, checking the GBK text produced, the result
 * description and the document flags each time. Each fixture test runs in its own temporary
 * directory, and files are written and read as raw bytes. Saving must reproduce the loaded bytes
 * exactly, so the encoding detected on load is kept for the save. Further tests check the named
 * code page table, encoding sniffing from declarations and meta tags, the UTF-8/UTF-16/GBK
 * converters and the single-character codecs.
 */
#include "XmlTestSupport.h"
#include "xml/XmlEncoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture that gives each test a fresh directory and removes it, with all files in it, afterwards.
class XmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the string's own writable buffer is
        // passed and then copied into m_dir.
        std::string pattern = (fs::temp_directory_path() / "quillary-xml-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes in binary mode so the test bytes reach the file without newline translation.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Each constant is the same one-character element in a different encoding, giving the UTF-8 (10
// bytes), GBK (9 bytes) and UTF-16 inputs for the cases below.
const std::string kUtf8 = "<a>\xE4\xB8\xAD</a>"; // <a>中</a>
const std::string kGbk = "<a>\xD6\xD0</a>";
// The length 16 is given explicitly because the embedded NUL bytes would otherwise end the string
// early.
const std::string kUtf16Le = std::string("<\0a\0>\0\x2D\x4E<\0/\0a\0>\0", 16);
const std::string kUtf16Be = std::string("\0<\0a\0>\x4E\x2D\0<\0/\0a\0>", 16);

// One row: the file bytes, the GBK text expected after loading, the exact result description and
// the document flags.
struct LoadCase {
    std::string bytes;
    std::string text;
    std::string description;
    int flags;
};

class LoadTable : public XmlFiles, public ::testing::WithParamInterface<LoadCase> {};

// The description records the encoding found, any BOM, and the lengths before and after
// conversion. The flags differ between the BOM kinds.
TEST_P(LoadTable, LoadsIntoGbkText) {
    const LoadCase& c = GetParam();
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(Write("in.xml", c.bytes).c_str()));
    EXPECT_EQ(doc.GetDocumentText(), c.text);
    EXPECT_EQ(doc.GetResult(), c.description);
    EXPECT_EQ(doc.GetDocFlags(), c.flags);
}

// Taking "UTF-8 length 10 to length 9" as an example: `<a>` (3 bytes) plus a 3-byte character plus
// `</a>` (4 bytes) is 10, and the 2-byte GBK character makes it 9. For UTF-16 the count is 8
// units. A declaration naming gb2312 leaves the bytes as they are. A leading space reports that
// UTF-8 detection was used, and invalid UTF-8 falls back to ANSI. NUL bytes are removed, and a
// character missing from GBK becomes "?" with a loss note.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadTable,
    ::testing::Values(
        LoadCase{"\xEF\xBB\xBF" + kUtf8, kGbk, "UTF-8 BOM + length 10 to length 9 ", 4},
        LoadCase{kUtf8, kGbk, "UTF-8 length 10 to length 9 ", 0},
        LoadCase{"\xFF\xFE" + kUtf16Le, kGbk, "UTF-16LE BOM + length 8 to 9 bytes ", 1},
        LoadCase{"\xFE\xFF" + kUtf16Be, kGbk, "UTF-16BE BOM + length 8 endian swap to 9 bytes ", 128},
        LoadCase{"<?xml version=\"1.0\" encoding=\"gb2312\"?>" + kGbk,
                 "<?xml version=\"1.0\" encoding=\"gb2312\"?>" + kGbk, "gb2312 length 48 ", 0},
        LoadCase{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kUtf8,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kGbk, "UTF-8 length 48 to length 47 ", 0},
        LoadCase{"<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/></head>"
                 "<body>\xE4\xB8\xAD</body></html>",
                 "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/></head>"
                 "<body>\xD6\xD0</body></html>",
                 "utf-8 length 110 to length 109 ", 0},
        LoadCase{" " + kUtf8, " " + kGbk, "UTF-8 length 11 to length 10 (used UTF-8 detection) ", 0},
        LoadCase{" <a>\x81\x40</a>", " <a>\x81\x40</a>", "ANSI length 10 (used UTF-8 detection) ", 0},
        LoadCase{std::string("<a>x\0y</a>", 10), "<a>xy</a>",
                 "UTF-8 length 10 (1 nulls removed) to length 9 ", 0},
        LoadCase{"<a>\xC3\x89</a>", "<a>?</a>", "UTF-8 length 9 to length 8 (chars lost in conversion!) ",
                 0}));

// An empty file fails with a description that still reports its encoding and length.
TEST_F(XmlFiles, EmptyAndMissingFiles) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.LoadFromFile(Write("empty.xml", "").c_str()));
    EXPECT_EQ(doc.GetResult(), "ANSI 0 length  Empty document");
    EXPECT_EQ(doc.GetDocumentText(), "");

    doc.SetDocumentText("<r><a/></r>");
    doc.FindChildElement("a");
    // errno is cleared so that the ENOENT text compared below can only come from this failed open.
    errno = 0;
    EXPECT_FALSE(doc.LoadFromFile(PathOf("missing.xml").c_str()));
    EXPECT_EQ(doc.GetResult(), std::strerror(ENOENT));
    // The failed load also drops the earlier document: the text is empty, the record table is back
    // to one entry and the old child position no longer finds anything.
    EXPECT_EQ(doc.GetDocumentText(), "");
    EXPECT_EQ(doc.GetRecordCount(), 1u);
    EXPECT_FALSE(doc.FindChildElement());
    EXPECT_EQ(doc.GetChildData(), "");
    EXPECT_FALSE(doc.LoadFromFile(nullptr));
}

// One row: the file bytes, which must come back unchanged after a load and save, and the save
// description.
struct SaveCase {
    std::string bytes;
    std::string description;
};

class SaveTable : public XmlFiles, public ::testing::WithParamInterface<SaveCase> {};

// The output file is compared byte for byte with the input, so the BOM, byte order and declared
// encoding must all survive the round trip.
TEST_P(SaveTable, WritesBackInTheFilesEncoding) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(Write("in.xml", GetParam().bytes).c_str()));
    const std::string out = PathOf("out.xml");
    ASSERT_TRUE(doc.SaveToFile(out.c_str()));
    EXPECT_EQ(Read(out), GetParam().bytes);
    EXPECT_EQ(doc.GetResult(), GetParam().description);
}

// Save descriptions count the other way, "from" the GBK length. The first row keeps its BOM in the
// output bytes even though its description does not mention one.
INSTANTIATE_TEST_SUITE_P(
    Encodings, SaveTable,
    ::testing::Values(SaveCase{"\xEF\xBB\xBF" + kUtf8, "UTF-8 length 10 from length 9 "},
                      SaveCase{kUtf8, "UTF-8 length 10 from length 9 "},
                      SaveCase{"\xFF\xFE" + kUtf16Le, "UTF-16LE BOM + length 8 from byte length 9 "},
                      SaveCase{"\xFE\xFF" + kUtf16Be,
                               "UTF-16BE BOM + endian swap length 8 from byte length 9 "},
                      SaveCase{"<?xml version=\"1.0\" encoding=\"GBK\"?>" + kGbk, "GBK length 45 "}));

// Both helpers also work on their own, outside a document. Forcing "gbk" on load keeps the bytes
// unchanged. Forcing "utf-8" on store turns 3 GBK bytes into 4 UTF-8 bytes. An empty store still
// succeeds, and a missing directory reports ENOENT.
TEST_F(XmlFiles, TextFilesWithForcedEncodings) {
    const std::string path = Write("gbk.xml", kGbk);
    std::string text;
    std::string description;
    int flags = 0;
    ASSERT_TRUE(CXmlDocument::LoadTextFile(path.c_str(), text, &description, &flags, "gbk"));
    EXPECT_EQ(text, kGbk);
    EXPECT_EQ(description, "UTF-8 forced gbk length 9 ");

    const std::string out = PathOf("out.txt");
    ASSERT_TRUE(CXmlDocument::StoreTextFile(out.c_str(), "x\xD6\xD0", &description, nullptr, "utf-8"));
    EXPECT_EQ(Read(out), "x\xE4\xB8\xAD");
    EXPECT_EQ(description, "forced utf-8 length 4 from length 3 ");
    ASSERT_TRUE(CXmlDocument::StoreTextFile(out.c_str(), "", &description));
    EXPECT_EQ(description, "0 length ");
    EXPECT_FALSE(CXmlDocument::StoreTextFile(PathOf("no/such/dir.xml").c_str(), "x", &description));
    EXPECT_EQ(description, std::strerror(ENOENT));
}

// An empty or null name gives 0 and an unknown or overlong name gives -1, while aliases map to a
// shared number. EncodingsDiffer is false when both names map to the same page, and also when
// either name is empty or unknown, so only two known, different pages count as a difference.
TEST(Encodings, CodePagesByName) {
    EXPECT_EQ(CXmlDocument::GetCodePage(""), 0);
    EXPECT_EQ(CXmlDocument::GetCodePage(nullptr), 0);
    EXPECT_EQ(CXmlDocument::GetCodePage("GB2312"), 936);
    EXPECT_EQ(CXmlDocument::GetCodePage("gbk"), 936);
    EXPECT_EQ(CXmlDocument::GetCodePage("UTF-8"), 65001);
    EXPECT_EQ(CXmlDocument::GetCodePage("UTF-32BE"), 65005);
    EXPECT_EQ(CXmlDocument::GetCodePage("utf-32"), -1);
    EXPECT_EQ(CXmlDocument::GetCodePage("Shift_JIS"), 932);
    EXPECT_EQ(CXmlDocument::GetCodePage("_iso-2022-jp$sio"), 50222);
    EXPECT_EQ(CXmlDocument::GetCodePage("x-ebcdic-koreanandkoreanextended"), 50933);
    EXPECT_EQ(CXmlDocument::GetCodePage("nonsense"), -1);
    EXPECT_EQ(CXmlDocument::GetCodePage(std::string(100, 'a').c_str()), -1);
    EXPECT_FALSE(CXmlDocument::EncodingsDiffer("gbk", ""));
    EXPECT_FALSE(CXmlDocument::EncodingsDiffer("cn-gb", "GB2312"));
    EXPECT_TRUE(CXmlDocument::EncodingsDiffer("utf-8", "gbk"));
    EXPECT_FALSE(CXmlDocument::EncodingsDiffer("bogus", "utf-8"));
}

// A declaration counts only at the very start of the text. A meta charset is found without regard
// to case, but not once it appears after the head element has closed.
TEST(Encodings, SniffsDeclarationsAndMetaTags) {
    EXPECT_EQ(CXmlDocument::SniffEncoding("<?xml version='1.0' encoding='big5'?><a/>"), "big5");
    EXPECT_EQ(CXmlDocument::SniffEncoding("<?xml version='1.0'?><a/>"), "");
    EXPECT_EQ(CXmlDocument::SniffEncoding("<a/><?xml encoding='big5'?>"), "");
    EXPECT_EQ(CXmlDocument::SniffEncoding("<HTML><META HTTP-EQUIV='Content-Type' "
                                          "CONTENT='text/html; charset=gb2312'></HTML>"),
              "gb2312");
    EXPECT_EQ(CXmlDocument::SniffEncoding("<html><head></head><meta http-equiv='Content-Type' "
                                          "content='text/html; charset=gb2312'></html>"),
              "");
    EXPECT_EQ(CXmlDocument::SniffEncoding(""), "");
}

// The ANSI side is fixed to GBK. In a CTextConverter the empty target name selects that page. A
// null output buffer with capacity 0 only measures, giving 8 UTF-8 bytes for the 4 UTF-16 units.
// The surrogate pair becomes a single UTF-32 unit, so 3 come out. A character missing from GBK
// becomes "?" and sets LostChars.
TEST(Encodings, ConvertsThroughTheFixedAnsiCodePage) {
    bool lost = true;
    EXPECT_EQ(xml::ConvertUtf8ToAnsi("a\xE4\xB8\xAD\xE2\x82\xAC", &lost), "a\xD6\xD0\x80");
    EXPECT_FALSE(lost);
    EXPECT_EQ(xml::ConvertUtf8ToAnsi("\xC3\x89\xFF", &lost), "??");
    EXPECT_TRUE(lost);
    EXPECT_EQ(xml::ConvertAnsiToUtf8("a\xD6\xD0\x80"), "a\xE4\xB8\xAD\xE2\x82\xAC");

    const char16_t wide[] = u"a\u4E2D\U0001F600";
    xml::CTextConverter measure("UTF-8", "UTF-16", wide, 4, 0);
    EXPECT_EQ(measure.Convert(nullptr), 8);
    char utf8[16] = {};
    xml::CTextConverter toUtf8("UTF-8", "UTF-16", wide, 4, 8);
    EXPECT_EQ(toUtf8.Convert(utf8), 8);
    EXPECT_EQ(std::string(utf8), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    char32_t utf32[4] = {};
    xml::CTextConverter toUtf32("UTF-32", "UTF-16", wide, 4, 4);
    EXPECT_EQ(toUtf32.Convert(utf32), 3);
    EXPECT_EQ(utf32[2], U'\U0001F600');
    char gbk[16] = {};
    xml::CTextConverter toAnsi("", "UTF-16", wide, 4, 8);
    EXPECT_EQ(toAnsi.Convert(gbk), 4);
    EXPECT_EQ(std::string(gbk), "a\xD6\xD0?");
    EXPECT_TRUE(toAnsi.LostChars());
}

// The direct GBK <-> UTF-8 conversion gives what the two steps through UTF-16 give, for every double-byte
// code and every character of the basic plane, alone and in one text; anything else takes the two steps.
TEST(Encodings, DirectConversionMatchesTheConverter) {
    // The reference path goes through UTF-16: code page 0 means the ANSI page on the way in, and
    // kCodePageUtf8 on the way out.
    auto twoStepsToUtf8 = [](const std::string& gbk) {
        return xml::WideToMultiByte(xml::MultiByteToWide(gbk, 0), xml::kCodePageUtf8, nullptr);
    };
    auto twoStepsToGbk = [](const std::string& utf8, bool* lost) {
        return xml::WideToMultiByte(xml::MultiByteToWide(utf8, xml::kCodePageUtf8), 0, lost);
    };
    std::string all;
    // Every lead byte from 0x80 and every trail byte from 0x30 is tried. Each pair is wrapped in
    // `<` and `>`, so a pair that is dropped or merged with a neighbour changes the output. All
    // the pairs are then converted again as one long text.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x30; trail <= 0xFF; ++trail) {
            const std::string code = {'<', static_cast<char>(lead), static_cast<char>(trail), '>'};
            ASSERT_EQ(xml::ConvertAnsiToUtf8(code), twoStepsToUtf8(code)) << lead << " " << trail;
            all += code;
        }
    }
    EXPECT_EQ(xml::ConvertAnsiToUtf8(all), twoStepsToUtf8(all));
    std::string mapped;
    // Every basic-plane code point sits between "a" and CRLF. The loss flag must agree with the
    // two-step path, and only the lossless texts are collected into one large text for the bulk
    // check.
    for (int u = 1; u < 0x10000; ++u) {
        char bytes[4];
        int count = 0;
        xml::EncodeUtf8(u, bytes, count);
        const std::string text = "a" + std::string(bytes, count) + "\r\n";
        bool lost = false;
        bool lostTwoSteps = false;
        ASSERT_EQ(xml::ConvertUtf8ToAnsi(text, &lost), twoStepsToGbk(text, &lostTwoSteps)) << u;
        ASSERT_EQ(lost, lostTwoSteps) << u;
        if (!lost) {
            mapped += text;
        }
    }
    bool lost = true;
    const std::string gbk = xml::ConvertUtf8ToAnsi(mapped, &lost);
    EXPECT_FALSE(lost);
    EXPECT_EQ(gbk, twoStepsToGbk(mapped, nullptr));
    EXPECT_EQ(xml::ConvertAnsiToUtf8(gbk), twoStepsToUtf8(gbk));
    // Each of the odd sequences is spliced 300 bytes into mapped text, so the direct converter has
    // to fall back partway through and still match the two-step result.
    for (const char* odd : {"\xF0\x9F\x98\x80", "\xC0\x80", "\xE4\xB8", "\xED\xA0\x80", "\xE2\x82\xAC"}) {
        const std::string text = mapped.substr(0, 300) + odd + mapped.substr(300, 300);
        EXPECT_EQ(xml::ConvertUtf8ToAnsi(text, &lost), twoStepsToGbk(text, nullptr));
    }
}

// DecodeUtf8 and DecodeUtf16 move the pointer past the character and return -1 for a truncated or
// invalid sequence. EncodeUtf8 with a null buffer only measures. The sequence count covers only
// the 3 multi-byte sequences, not "a".
TEST(Encodings, SingleCharacterCodecs) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const char* p = text.data();
    const char* end = p + text.size();
    EXPECT_EQ(xml::DecodeUtf8(p, end), 'a');
    EXPECT_EQ(xml::DecodeUtf8(p, end), 0xE9);
    EXPECT_EQ(xml::DecodeUtf8(p, end), 0x4E2D);
    EXPECT_EQ(xml::DecodeUtf8(p, end), 0x1F600);
    EXPECT_EQ(p, end);
    const char truncated[] = "\xE4\xB8";
    p = truncated;
    EXPECT_EQ(xml::DecodeUtf8(p, truncated + 2), -1);
    const char invalid[] = "\xF8\x80";
    p = invalid;
    EXPECT_EQ(xml::DecodeUtf8(p, invalid + 2), -1);

    char bytes[4];
    for (const int codePoint : {0x41, 0x7FF, 0xFFFF, 0x10FFFF}) {
        int count = 0;
        xml::EncodeUtf8(codePoint, bytes, count);
        const char* q = bytes;
        EXPECT_EQ(xml::DecodeUtf8(q, bytes + count), codePoint);
        int measured = 0;
        xml::EncodeUtf8(codePoint, nullptr, measured);
        EXPECT_EQ(measured, count);
    }
    char16_t units[2];
    int count = 0;
    xml::EncodeUtf16(0x1F600, units, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    const char16_t* u = units;
    EXPECT_EQ(xml::DecodeUtf16(u, units + 2), 0x1F600);
    u = units;
    EXPECT_EQ(xml::DecodeUtf16(u, units + 1), -1);

    int sequences = 0;
    EXPECT_TRUE(xml::IsValidUtf8(text.data(), static_cast<int>(text.size()), &sequences));
    EXPECT_EQ(sequences, 3);
    EXPECT_FALSE(xml::IsValidUtf8("\x81\x40", 2));
    EXPECT_TRUE(xml::IsValidUtf8("ab\0\xFF", 4)); // stops at the NUL

    const char16_t source[] = u"a\u4E2D\U0001F600";
    char out[16];
    EXPECT_EQ(xml::ConvertUtf16ToUtf8(nullptr, source, 0), 8);
    // The third argument bounds the output: 6 bytes hold "a" and the 3-byte character, and the
    // 4-byte one no longer fits, so 4 is returned.
    EXPECT_EQ(xml::ConvertUtf16ToUtf8(out, source, 6), 4); // the emoji does not fit
    EXPECT_EQ(std::string(out), "a\xE4\xB8\xAD");
    char16_t back[8];
    // Measuring returns 5 UTF-16 units, while the converting call returns 10, the byte length of
    // the input.
    EXPECT_EQ(xml::ConvertUtf8ToUtf16(nullptr, text.data(), static_cast<int>(text.size())), 5);
    EXPECT_EQ(xml::ConvertUtf8ToUtf16(back, text.data(), static_cast<int>(text.size())), 10);
    EXPECT_EQ(back[2], 0x4E2D);
}

} // namespace
