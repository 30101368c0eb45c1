/*
 * Checks the static text helpers that escape and unescape markup and build CDATA sections, then
 * checks that data and attribute values written into a document read back unchanged. Table cases
 * give an input, the flags and the exact expected string, so each rule shows as one pair. GBK byte
 * pairs in the inputs check that a trail byte equal to an ASCII delimiter is not read as that
 * delimiter.
 */
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One row: the input text, the flags passed to EscapeMarkup and the exact output expected.
struct EscapeCase {
    std::string text;
    int flags;
    std::string escaped;
};

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, Escapes) {
    EXPECT_EQ(CXmlDocument::EscapeMarkup(GetParam().text, GetParam().flags), GetParam().escaped);
}

// Quotes are escaped only with kEscapeQuotes. With kAddKeepReferences a well-formed reference is
// kept, but a space inside the name or an empty name gets its ampersand escaped. The last two rows
// show that 0x5C after a lead byte stays as it is, while a `<` after 0x81 is still escaped.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeTable,
    ::testing::Values(EscapeCase{"a<b & c>d", 0, "a&lt;b &amp; c&gt;d"},
                      EscapeCase{"\"q\" 'a'", 0, "\"q\" 'a'"},
                      EscapeCase{"\"q\" 'a'", CXmlDocument::kEscapeQuotes, "&quot;q&quot; &apos;a&apos;"},
                      EscapeCase{"&amp;", 0, "&amp;amp;"},
                      EscapeCase{"&amp;", CXmlDocument::kAddKeepReferences, "&amp;"},
                      EscapeCase{"&#20013;&x-1.y;&\xD6\xD0;", CXmlDocument::kAddKeepReferences,
                                 "&#20013;&x-1.y;&\xD6\xD0;"},
                      EscapeCase{"&x y;", CXmlDocument::kAddKeepReferences, "&amp;x y;"},
                      EscapeCase{"&;&", CXmlDocument::kAddKeepReferences, "&amp;;&amp;"},
                      EscapeCase{"&\x81\x3Cx;", CXmlDocument::kAddKeepReferences, "&amp;\x81&lt;x;"},
                      EscapeCase{"\x95\x5C<\x81", 0, "\x95\x5C&lt;\x81"}));

// One row: the escaped input and the plain text expected after unescaping.
struct UnescapeCase {
    std::string text;
    std::string plain;
};

class UnescapeTable : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeTable, Unescapes) {
    EXPECT_EQ(CXmlDocument::UnescapeMarkup(GetParam().text.c_str()), GetParam().plain);
}

// Anything that cannot be decoded stays literal, down to the ampersand. This covers unknown, too
// long or wrongly cased names, zero, a surrogate, code points above the basic plane and names that
// are not in GBK. Decimal digits are read up to the first non-digit, so `&#65ab;` gives "A".
INSTANTIATE_TEST_SUITE_P(Texts, UnescapeTable,
                         ::testing::Values(UnescapeCase{"&lt;&#65;&#x42;&#X43;&apos;", "<ABC'"},
                                           UnescapeCase{"&gt;&quot;&amp;", ">\"&"},
                                           UnescapeCase{"&#20013;", "\xD6\xD0"}, // a CJK character in GBK
                                           UnescapeCase{"&eacute;", "\xA8\xA6"}, // in GBK
                                           UnescapeCase{"&Eacute;", "&Eacute;"}, // not in GBK
                                           UnescapeCase{"&EACUTE;", "&EACUTE;"}, // names are case-sensitive
                                           UnescapeCase{"&euro;", "\x80"}, // code page 936 maps the euro sign
                                           UnescapeCase{"&#xD800;", "&#xD800;"}, // a lone surrogate
                                           UnescapeCase{"&#65ab;", "A"}, // digits up to the first non-digit
                                           UnescapeCase{"&#0;", "&#0;"}, UnescapeCase{"&;", "&;"},
                                           UnescapeCase{"&nosuchname;", "&nosuchname;"},
                                           UnescapeCase{"&toolongname;", "&toolongname;"},
                                           UnescapeCase{"a&", "a&"}, UnescapeCase{"&\xD6\xD0;", "&\xD6\xD0;"},
                                           UnescapeCase{"&amp&lt;", "&amp<"},
                                           UnescapeCase{"&#x1F600;", "&#x1F600;"}));

// The length counts bytes. With 4 bytes `&lt;` is complete and becomes "<". With 3 bytes it has no
// semicolon and stays literal. A null pointer gives an empty string.
TEST(Unescape, StopsAtTheGivenLength) {
    EXPECT_EQ(CXmlDocument::UnescapeMarkup("&lt;&gt;", 4), "<");
    EXPECT_EQ(CXmlDocument::UnescapeMarkup("&lt;&gt;", 3), "&lt");
    EXPECT_EQ(CXmlDocument::UnescapeMarkup(nullptr), "");
}

// Each "]]>" is split so that "]]" closes one section and ">" opens the next. An empty input still
// gives a full empty section.
TEST(Cdata, SplitsTheTerminatorAcrossSections) {
    EXPECT_EQ(CXmlDocument::BuildCdataSection("a]]>b"), "<![CDATA[a]]]]><![CDATA[>b]]>");
    EXPECT_EQ(CXmlDocument::BuildCdataSection(""), "<![CDATA[]]>");
    // a "]" that is a GBK trail byte forms no terminator
    EXPECT_EQ(CXmlDocument::BuildCdataSection("\x81]]>"), "<![CDATA[\x81]]>]]>");
}

// Each text is stored once as plain data and once with kAddCdata. The document is then reparsed
// from its text and must give back the same bytes, including texts that contain the terminator and
// GBK pairs.
TEST(Cdata, DataRoundTripsThroughDocuments) {
    const std::string texts[] = {"a]]>b", "]]>]]>", "x<y>&z", "\x81]]>\xD6\xD0]]]>", "", "]]", "&amp;"};
    for (const std::string& text : texts) {
        for (const int flags : {0, int(CXmlDocument::kAddCdata)}) {
            CXmlDocument doc;
            doc.AddElement("r");
            ASSERT_TRUE(doc.AddElement("d", "x", CXmlDocument::kAddChildLevel));
            ASSERT_TRUE(doc.SetDataAt(doc.GetChildPos(), text.c_str(), flags));
            CXmlDocument reread;
            ASSERT_TRUE(reread.SetDocumentText(doc.GetDocumentText())) << doc.GetDocumentText();
            reread.FindChildElement("d");
            EXPECT_EQ(reread.GetChildData(), text) << doc.GetDocumentText();
        }
    }
}

// The values hold both quote characters, markup delimiters, a reference, a GBK pair ending in 0x5C
// and surrounding spaces. Each must survive being serialized and parsed again.
TEST(Escape, AttributeValuesRoundTrip) {
    const std::string values[] = {"a\"b'c<d>&e", "&amp;", "\xD6\xD0\x95\x5C", " x "};
    for (const std::string& value : values) {
        CXmlDocument doc;
        doc.AddElement("r");
        ASSERT_TRUE(doc.SetAttribute("v", value.c_str()));
        CXmlDocument reread;
        ASSERT_TRUE(reread.SetDocumentText(doc.GetDocumentText()));
        reread.FindElement();
        EXPECT_EQ(reread.GetAttributeAt(reread.GetCurrentPos(), "v"), value) << doc.GetDocumentText();
    }
}

} // namespace
