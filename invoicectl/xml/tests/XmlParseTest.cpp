/*
 * Checks what a parse leaves behind: the well-formedness answer and GetResult message for a table
 * of texts, each element record's offsets, packed tag lengths, flags and links, the handling of
 * unended elements, tag length limits, large tables and copies. CXmlScanner is then driven
 * directly: ScanNode reads one node at an offset into an XmlToken, NextWord steps through words,
 * and MatchName compares the current word with a name.
 */
#include "XmlTestSupport.h"
#include "xml/XmlScanner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using xml::XmlElement;

namespace {

struct ParseCase {
    std::string text;
    bool wellFormed;
    std::string result;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// The return value and CheckWellFormed must agree, record 0 must span the whole text even when
// parsing fails, and links must stay consistent after any error.
TEST_P(ParseTable, GivesWellFormednessAndResultText) {
    const ParseCase& c = GetParam();
    CXmlDocument doc;
    EXPECT_EQ(doc.SetDocumentText(c.text), c.wellFormed);
    EXPECT_EQ(doc.CheckWellFormed(), c.wellFormed);
    EXPECT_EQ(doc.GetResult(), c.result);
    EXPECT_EQ(doc.GetRecord(0).length, c.text.size());
    EXPECT_TRUE(xmltest::LinksConsistent(doc));
}

// Offsets count bytes, so in the first GBK row the four bytes after <r> put the bad tag at 3 + 4 =
// 7. In the CDATA rows 0x81 takes the next ] as its trail byte, so the first ]]> closes nothing.
// In <a x=y/> the unquoted value takes the slash, so a never ends.
INSTANTIATE_TEST_SUITE_P(
    Documents, ParseTable,
    ::testing::Values(
        ParseCase{"", false, "Empty document"}, ParseCase{"<a/>", true, ""},
        ParseCase{
            "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY x \"a>b\"><!-- > -->]>\r\n<r a='1' b=\"2\" c=d>"
            "<x/><x /><![CDATA[<y>]]><?pi ?>text</r>\r\n",
            true, ""},
        ParseCase{"<a/><b/>", false, "Root element has sibling"}, ParseCase{"abc", false, "No root element"},
        ParseCase{"<!--c-->", false, "No root element"}, ParseCase{"</a>", false, "No root element"},
        ParseCase{"<a><b></a>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        ParseCase{"<a><b><c/></a>", false,
                  "End tag 'a' at offset 11 does not match start tag 'b' at offset 3"},
        ParseCase{"<a>", false, "Element 'a' at offset 0 not ended"}, ParseCase{"<a x='>'/>", true, ""},
        ParseCase{"<a x=y/>", false, "Element 'a' at offset 0 not ended"},
        ParseCase{"<r>< a></r>", false, "Incorrect tag name character at offset 3"},
        ParseCase{"<r><!--></r>", true, ""}, ParseCase{"<r><?\?></r>", true, ""},
        ParseCase{"<r><?></r>", false, "Processing instruction at offset 3 unterminated"},
        ParseCase{"<r><!-x></r>", false, "Incorrect comment tag at offset 3"},
        ParseCase{"<r><![x]></r>", false, "Incorrect tag at offset 3"}, ParseCase{"<r><![C]]></r>", true, ""},
        ParseCase{"<r><!x></r>", false, "Incorrect ! tag at offset 3"},
        ParseCase{"<r></x></r>", false, "No start tag for end tag 'x' at offset 3"},
        ParseCase{"<r><!-- </r>", false, "Comment at offset 3 unterminated"},
        ParseCase{"<r><![CDATA[ </r>", false, "CDATA Section at offset 3 unterminated"},
        ParseCase{"<r><!DOCTYPE x <!-- > </r>", false, "Doctype at offset 3 unterminated"},
        ParseCase{"<r><!ENTITY x '> </r>", false, "Doctype at offset 3 unterminated"},
        ParseCase{"<r><a x='1></r>", false, "Element tag at offset 3 unterminated"},
        ParseCase{"<r x='1></r>", false, "No root element"},
        ParseCase{"<r></r", false, "Element end tag at offset 3 unterminated"},
        ParseCase{"<r><", false, "tag at offset 3 unterminated"},
        ParseCase{"<r><!-x", false, "tag at offset 3 unterminated"},
        // byte offsets behind GBK text; trail bytes 0x5C, 0x5D, 0x7C are no markup
        ParseCase{"<r>\xD6\xD0\xCE\xC4< a></r>", false, "Incorrect tag name character at offset 7"},
        ParseCase{"<\x81\x7C a='\x95\x5C'>\x81\x5D\x81\x5D></\x81\x7C>", true, ""},
        ParseCase{"<r><![CDATA[\x81]]>x]]></r>", true, ""},
        ParseCase{"<r><![CDATA[\x81]]></r>", false, "CDATA Section at offset 3 unterminated"}));

TEST(Parse, RecordsHoldOffsetsTagLengthsAndLinks) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText("<r><a x='1'>t</a><b/></r>"));
    ASSERT_EQ(doc.GetRecordCount(), 4u);
    const XmlElement& document = doc.GetRecord(0);
    EXPECT_EQ(document.start, 0u);
    EXPECT_EQ(document.length, 25u);
    EXPECT_EQ(document.tagLengths, 0u);
    EXPECT_EQ(document.firstChild, 1u);

    const XmlElement& r = doc.GetRecord(1);
    EXPECT_EQ(r.start, 0u);
    EXPECT_EQ(r.length, 25u);
    // The start tag length sits in the low 22 bits and the end tag length above them: <r> is 3
    // bytes and </r> is 4.
    EXPECT_EQ(r.tagLengths, 3u | (4u << 22));
    EXPECT_EQ(r.flags, xml::kElementFirstChild);
    EXPECT_EQ(r.parent, 0u);
    EXPECT_EQ(r.firstChild, 2u);
    // An only child's previous-sibling link rings back to itself.
    EXPECT_EQ(r.prevSibling, 1u);

    const XmlElement& a = doc.GetRecord(2);
    EXPECT_EQ(a.start, 3u);
    // a is a 9-byte start tag, 1 content byte and a 4-byte end tag, 14 in all, so b starts at 3 +
    // 14 = 17.
    EXPECT_EQ(a.length, 14u);
    EXPECT_EQ(a.StartTagLength(), 9u);
    EXPECT_EQ(a.EndTagLength(), 4u);
    EXPECT_EQ(a.ContentLength(), 1u);
    EXPECT_EQ(a.nextSibling, 3u);
    EXPECT_EQ(a.prevSibling, 3u); // the first child's previous sibling is the last child

    const XmlElement& b = doc.GetRecord(3);
    EXPECT_EQ(b.start, 17u);
    EXPECT_EQ(b.length, 4u);
    // A self-closing tag has no end tag, so only the low bits are set.
    EXPECT_EQ(b.tagLengths, 4u);
    EXPECT_EQ(b.flags, 0u);
    EXPECT_EQ(b.parent, 1u);
    EXPECT_EQ(b.nextSibling, 0u);
    EXPECT_EQ(b.prevSibling, 2u);
}

TEST(Parse, UnendedElementsGiveTheirChildrenToTheirParent) {
    CXmlDocument doc;
    doc.SetDocumentText("<a><b><c/></a>");
    // b never ends, so its record keeps only its 3-byte start tag and no children; c goes to a as
    // a later sibling of b, without the first-child mark.
    const XmlElement& a = doc.GetRecord(1);
    const XmlElement& b = doc.GetRecord(2);
    const XmlElement& c = doc.GetRecord(3);
    EXPECT_EQ(a.length, 14u);
    EXPECT_TRUE(b.Has(xml::kElementUnended));
    EXPECT_EQ(b.length, 3u);
    EXPECT_EQ(b.firstChild, 0u);
    EXPECT_EQ(c.parent, 1u);
    EXPECT_FALSE(c.Has(xml::kElementFirstChild));
    EXPECT_EQ(a.firstChild, 2u);
    EXPECT_EQ(doc.GetRecord(a.firstChild).prevSibling, 3u);
    EXPECT_TRUE(doc.GetRecord(0).Has(xml::kElementParseError));

    doc.SetDocumentText("<a><b></a>");
    EXPECT_EQ(doc.GetRecord(1).firstChild, 2u);
    EXPECT_TRUE(doc.GetRecord(2).Has(xml::kElementUnended));

    doc.SetDocumentText("<a>");
    EXPECT_TRUE(doc.GetRecord(1).Has(xml::kElementUnended));
    EXPECT_EQ(doc.GetRecord(1).length, 3u);
}

TEST(Parse, IgnoreCaseFlagMatchesEndTagsInOtherCase) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDocumentText("<Item></ITEM>"));
    doc.SetDocFlags(CXmlDocument::kIgnoreCase);
    EXPECT_TRUE(doc.SetDocumentText("<Item></ITEM>"));
    // bytes of 0x80 and above are compared exactly
    EXPECT_FALSE(doc.SetDocumentText("<a\xC1\xE1></A\xC1\xC1>"));
}

TEST(Parse, EmptyDocumentHoldsRecordZeroOnly) {
    CXmlDocument doc;
    // A document never given text holds only record 0, of length 0, and a null text is refused.
    EXPECT_FALSE(doc.CheckWellFormed());
    EXPECT_EQ(doc.GetResult(), "Empty document");
    EXPECT_EQ(doc.GetRecordCount(), 1u);
    EXPECT_EQ(doc.GetRecord(0).length, 0u);
    EXPECT_FALSE(doc.SetDocumentText(nullptr));
}

TEST(Parse, ManyElementsCrossRecordBlocks) {
    // 200,000 children alternating <f>x</f> and <e/>, plus record 0 and r, make 200,002 records.
    std::string text = "<r>";
    for (int i = 0; i < 200000; ++i) {
        text += (i % 2) ? "<e/>" : "<f>x</f>";
    }
    text += "</r>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(text));
    EXPECT_EQ(doc.GetRecordCount(), 200002u);
    const XmlElement& last = doc.GetRecord(200001);
    EXPECT_EQ(last.parent, 1u);
    EXPECT_EQ(last.End(), text.size() - 4);
    EXPECT_EQ(doc.GetRecord(doc.GetRecord(1).firstChild).prevSibling, 200001u);
    // Around records 65536 and 131072, neighbouring siblings must still start where the one before
    // ends.
    EXPECT_EQ(doc.GetRecord(65536).start, doc.GetRecord(65535).End());
    EXPECT_EQ(doc.GetRecord(131073).start, doc.GetRecord(131072).End());
}

TEST(Parse, TagsBeyondTheRecordWidthsAreErrors) {
    // <a x=' is 6 bytes and '/> is 3, so a value of kMaxStartTagLength - 9 bytes makes the start
    // tag exactly the maximum the low 22 bits hold. One byte more is an error, and the parse stops
    // after record 0 and r.
    const std::string longValue(xml::kMaxStartTagLength - 9, 'v');
    const std::string fits = "<r><a x='" + longValue + "'/></r>"; // start tag of exactly 4,194,303 bytes
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(fits));
    EXPECT_EQ(doc.GetRecord(2).StartTagLength(), xml::kMaxStartTagLength);

    const std::string tooLong = "<r><a x='" + longValue + "v'/></r>";
    EXPECT_FALSE(doc.SetDocumentText(tooLong));
    EXPECT_EQ(doc.GetResult(), "Element tag at offset 3 too long");
    EXPECT_EQ(doc.GetRecordCount(), 2u);

    const std::string name(1020, 'n');
    // </ plus 1,020 name bytes plus > makes 1,023 bytes, the largest end tag the record holds.
    // With one more name byte the start tag is 1,023 bytes, so the end tag starting at offset 1023
    // is too long and the element stays unended.
    EXPECT_TRUE(doc.SetDocumentText("<" + name + "></" + name + ">")); // end tag of 1,023 bytes
    EXPECT_EQ(doc.GetRecord(1).EndTagLength(), 1023u);
    const std::string longer = name + "n";
    EXPECT_FALSE(doc.SetDocumentText("<" + longer + "></" + longer + ">"));
    EXPECT_EQ(doc.GetResult(), "Element end tag at offset 1023 too long");
    EXPECT_TRUE(doc.GetRecord(1).Has(xml::kElementUnended));
}

// CopyFrom copies text, records, cursor and marks; deleting a child in the original afterwards
// leaves the copy's text and marks unchanged.
TEST(Parse, CopyFromMakesAnIndependentCopy) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a/><b/></r>");
    doc.FindElement();
    doc.FindChildElement("b");
    doc.RememberPosition("b");
    CXmlDocument copy;
    copy.CopyFrom(doc);
    EXPECT_EQ(copy.GetDocumentText(), doc.GetDocumentText());
    EXPECT_TRUE(xmltest::SameTree(copy, doc));
    EXPECT_EQ(copy.GetChildPos(), doc.GetChildPos());
    doc.DeleteChildElement();
    EXPECT_EQ(copy.GetDocumentText(), "<r><a/><b/></r>");
    copy.ResetAllPositions();
    EXPECT_TRUE(copy.RecallPosition("b"));
    EXPECT_EQ(copy.GetElementName(copy.GetChildPos()), "b");
}

// One row: text, expected token type, length, empty-element flag and error message.
struct TokenCase {
    std::string text;
    int type;
    std::size_t length;
    bool empty;
    std::string message;
};

class ScannerTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ScannerTable, ScansOneNode) {
    const TokenCase& c = GetParam();
    xml::CXmlScanner scanner(c.text, 0);
    xml::XmlToken token;
    scanner.ScanNode(token);
    EXPECT_EQ(token.type, c.type);
    EXPECT_EQ(token.start, 0u);
    EXPECT_EQ(token.length, c.length);
    EXPECT_EQ((token.flags & xml::kTokenEmptyElement) != 0, c.empty);
    EXPECT_EQ(token.message, c.message);
}

// Types are 1 start tag, 0 end tag, 4 whitespace only, 2 other text, 32 comment, 16 instruction, 8
// CDATA, 64 doctype or declaration, -1 error and -2 end of text. After == the quote does not
// protect >, so the tag ends at 10. 0x81 pairs with the next ], so the CDATA runs to its second
// ]]> at 16. An error token stops before the next <, so <!x<a> gives 3.
INSTANTIATE_TEST_SUITE_P(
    Nodes, ScannerTable,
    ::testing::Values(TokenCase{"<a/>x", 1, 4, true, ""}, TokenCase{"<a />", 1, 5, true, ""},
                      TokenCase{"<a x=\"1\"/>", 1, 10, true, ""}, TokenCase{"<a x=y/>", 1, 8, false, ""},
                      TokenCase{"<a x='>'>", 1, 9, false, ""}, TokenCase{"<a x == '>'>", 1, 10, false, ""},
                      TokenCase{"</a >x", 0, 5, false, ""}, TokenCase{" \t\r\n<", 4, 4, false, ""},
                      TokenCase{" a <", 2, 3, false, ""}, TokenCase{"<!-->", 32, 5, false, ""},
                      TokenCase{"<?\?>", 16, 4, false, ""}, TokenCase{"<![CDATA[a]]]>", 8, 14, false, ""},
                      TokenCase{"<![CDATA[\x81]]>]]>", 8, 16, false, ""},
                      TokenCase{"<!DOCTYPE a [<!ELEMENT a '>'>]>", 64, 31, false, ""},
                      TokenCase{"<!ATTLIST a '>'>", 64, 16, false, ""},
                      TokenCase{"<1>", -1, 3, false, "Incorrect tag name character at offset 0"},
                      TokenCase{"<!x<a>", -1, 3, false, "Incorrect ! tag at offset 0"},
                      TokenCase{"<", -1, 1, false, "tag at offset 0 unterminated"},
                      TokenCase{"", -2, 0, false, ""}));

TEST(Scanner, NextWordTakesGbkCharactersWhole) {
    // 0x5C after a lead byte is a trail byte, so ab and the pair form one word while the lone
    // backslash stands alone.
    xml::CXmlScanner scanner("  ab\x95\x5C\\c=\"", 0);
    std::vector<std::string> words;
    while (scanner.NextWord()) {
        words.push_back(scanner.GetTokenText());
    }
    EXPECT_EQ(words, (std::vector<std::string>{"ab\x95\x5C", "\\", "c", "=", "\""}));
}

TEST(Scanner, MatchNameStopsAtNameEnds) {
    // The name may go on past Item with a space, =, /, [ or ]; longer, differently cased, shorter
    // or empty names fail.
    xml::CXmlScanner scanner("Item", 0);
    scanner.NextWord();
    for (const char* name : {"Item", "Item x", "Item=1", "Item/sub", "Item[2]", "Item]"}) {
        EXPECT_TRUE(scanner.MatchName(name)) << name;
    }
    for (const char* name : {"Items", "item", "Ite", ""}) {
        EXPECT_FALSE(scanner.MatchName(name)) << name;
    }
}

} // namespace
