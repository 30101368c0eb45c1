/*
 * Exercises the editing calls of CXmlDocument one at a time against exact expected texts, then in
 * random sequences. Each test navigates first with FindElement, FindChildElement, EnterElement and
 * LeaveElement, since edits act at the current or child position, then checks the returned
 * success, the new text and where the positions moved. After edits xmltest::MatchesReparse is
 * expected to hold, so the record table updated in place must equal what parsing the edited text
 * builds. A parameterized table covers adding a child to parents written in different ways.
 */
#include "XmlTestSupport.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

TEST(Edit, BuildsARepliesTextWithLineBreaks) {
    // Starting from an empty document, EnterElement makes ReturnInfo the parent, so the next
    // AddElement calls add its children; the default layout puts CRLF after each element.
    CXmlDocument doc;
    ASSERT_TRUE(doc.AddElement("ReturnInfo"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AddElement("InvInfo"));
    ASSERT_TRUE(doc.SetAttribute("InvCode", "123"));
    ASSERT_TRUE(doc.AddElement("Item"));
    // The number is written as the attribute text 7.
    ASSERT_TRUE(doc.SetAttributeAt(doc.GetCurrentPos(), "No", 7));
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetDocumentText(),
              "<ReturnInfo>\r\n<InvInfo InvCode=\"123\"/>\r\n<Item No=\"7\"/>\r\n</ReturnInfo>\r\n");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    // LeaveElement makes ReturnInfo current again and leaves Item, the last one added, as the
    // child position.
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "ReturnInfo");
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "Item");
}

// One row: the text to parse, the flags combined with kAddChildLevel, and the exact text expected
// afterwards.
struct AddChildCase {
    std::string text;
    int flags;
    std::string result;
};

class AddChildTable : public ::testing::TestWithParam<AddChildCase> {};

TEST_P(AddChildTable, AddsAChild) {
    CXmlDocument doc;
    doc.SetDocumentText(GetParam().text);
    ASSERT_TRUE(doc.FindElement());
    ASSERT_TRUE(doc.AddElement("b", nullptr, GetParam().flags | CXmlDocument::kAddChildLevel));
    EXPECT_EQ(doc.GetDocumentText(), GetParam().result);
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "b");
    // A root written without an end tag, as in "<a>", must gain one and lose the unended mark.
    EXPECT_FALSE(doc.GetRecord(doc.GetCurrentPos()).Has(xml::kElementUnended));
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
}

// A self-closing parent is expanded into start and end tags, keeping any space before '>'; with
// flags 2 the expected text has no line breaks; with an existing child c, b goes after c by
// default and before it with 8192.
INSTANTIATE_TEST_SUITE_P(
    Parents, AddChildTable,
    ::testing::Values(AddChildCase{"<a/>", 0, "<a>\r\n<b/>\r\n</a>"},
                      AddChildCase{"<a />", 0, "<a >\r\n<b/>\r\n</a>"},
                      AddChildCase{"<a></a>", 0, "<a>\r\n<b/>\r\n</a>"},
                      AddChildCase{"<a>", 0, "<a>\r\n<b/>\r\n</a>"},
                      AddChildCase{"<a></a>", 2, "<a><b/></a>"}, AddChildCase{"<a/>", 2, "<a><b/></a>"},
                      AddChildCase{"<a>\r\n<c/>\r\n</a>", 0, "<a>\r\n<c/>\r\n<b/>\r\n</a>"},
                      AddChildCase{"<a>\r\n<c/>\r\n</a>", 8192, "<a>\r\n<b/>\r\n<c/>\r\n</a>"},
                      AddChildCase{"<a><c/></a>", 4, "<a><c/><b />\r\n</a>"},
                      AddChildCase{"<a><c/></a>", 16, "<a><c/><b>\r\n</a>"}));

TEST(Edit, AddsElementsWithData) {
    CXmlDocument doc;
    doc.AddElement("r");
    doc.EnterElement();
    // Markup characters in data are escaped: "x<y" becomes "x&lt;y".
    ASSERT_TRUE(doc.AddElement("a", "x<y"));
    ASSERT_TRUE(doc.AddElement("b", "&amp;", CXmlDocument::kAddKeepReferences));
    // "]]>" can't sit inside one CDATA section, so the expected text splits it into two: the first
    // holds "]]" and the second ">".
    ASSERT_TRUE(doc.AddElement("c", "]]>", CXmlDocument::kAddCdata));
    ASSERT_TRUE(doc.AddElementAt("d", 42));
    // A start-tag-only element can't take data, so the call fails and no e appears in the text;
    // empty and null names fail as well.
    EXPECT_FALSE(doc.AddElement("e", "x", CXmlDocument::kAddStartTagOnly));
    EXPECT_FALSE(doc.AddElement(""));
    EXPECT_FALSE(doc.AddElement(nullptr));
    EXPECT_EQ(doc.GetDocumentText(),
              "<r>\r\n<a>x&lt;y</a>\r\n<b>&amp;</b>\r\n<c><![CDATA[]]]]><![CDATA[>]]></c>\r\n"
              "<d>42</d>\r\n</r>\r\n");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    // AddElementAt leaves d current, so its data reads back as "42".
    EXPECT_EQ(doc.GetDataAt(doc.GetCurrentPos()), "42");
}

TEST(Edit, SetsAttributes) {
    CXmlDocument doc;
    doc.SetDocumentText("<r>\r\n<a x='1' open />\r\n</r>");
    doc.FindChildElement("a");
    // a's index is kept and positions go back to the root, so the calls below reach a by index,
    // not by the current position.
    const std::uint32_t a = doc.GetChildPos();
    doc.ResetPosition();
    doc.FindElement();
    ASSERT_TRUE(doc.SetAttributeAt(a, "x", "2"));
    // All five markup characters are escaped, and the expected text shows x rewritten in double
    // quotes although the source used single quotes.
    ASSERT_TRUE(doc.SetAttributeAt(a, "x", "<&>\"'"));
    // A new attribute goes after the existing ones, before " />"; the valueless open later takes a
    // value in place.
    ASSERT_TRUE(doc.SetAttributeAt(a, "y", "3"));
    ASSERT_TRUE(doc.SetAttributeAt(a, "open", "yes"));
    EXPECT_FALSE(doc.SetAttributeAt(a, "", "1"));
    EXPECT_EQ(doc.GetDocumentText(),
              "<r>\r\n<a x=\"&lt;&amp;&gt;&quot;&apos;\" open=\"yes\" y=\"3\" />\r\n</r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    EXPECT_EQ(doc.GetAttributeAt(a, "x"), "<&>\"'");
}

// Attribute reads keep what they found for the tag; an edit that leaves the tag's extent as it was must still
// be seen by the next read.
TEST(Edit, AttributeReadsSeeEveryEditOfTheTag) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a x=\"12\" y=\"3\"/></r>");
    doc.FindElement();
    doc.EnterElement();
    ASSERT_TRUE(doc.FindElement());
    const std::uint32_t a = doc.GetCurrentPos();
    // These reads fill the kept attribute information for a's tag before the edits.
    ASSERT_EQ(doc.GetAttributeAt(a, "y"), "3");
    ASSERT_EQ(doc.GetAttributeNameAt(1), "y");
    // x="12" loses one byte and y="3" gains one, so the tag is 17 bytes before and after, at the
    // same start.
    ASSERT_TRUE(doc.SetAttribute("x", "1"));
    ASSERT_TRUE(doc.SetAttribute("y", "34"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a x=\"1\" y=\"34\"/></r>");
    EXPECT_EQ(doc.GetAttributeAt(a, "x"), "1");
    EXPECT_EQ(doc.GetAttributeAt(a, "y"), "34");
    EXPECT_EQ(doc.GetAttributeNameAt(1), "y");

    // Same extent, other attribute names; then a case-blind read after the flags change.
    doc.SetDocumentText("<r><a yy=\"1\" x=\"2\"/></r>");
    // The new tag is also 17 bytes and starts right after "<r>", so only its contents differ from
    // the tag read before.
    doc.FindElement();
    doc.EnterElement();
    doc.FindElement();
    EXPECT_EQ(doc.GetAttributeNameAt(0), "yy");
    // Case-sensitive by default, "X" misses x until kIgnoreCase is set.
    EXPECT_EQ(doc.GetAttributeAt(doc.GetCurrentPos(), "X"), "");
    doc.SetDocFlags(CXmlDocument::kIgnoreCase);
    EXPECT_EQ(doc.GetAttributeAt(doc.GetCurrentPos(), "X"), "2");
}

TEST(Edit, SetsAttributesOfAProcessingInstruction) {
    CXmlDocument doc;
    doc.SetDocumentText("<?xml version=\"1.0\"?>\r\n<r><a/></r>");
    // From the start, FindNextNode lands on the declaration, and SetAttribute edits it like a tag.
    ASSERT_EQ(doc.FindNextNode(), CXmlDocument::kNodeProcessingInstruction);
    ASSERT_TRUE(doc.SetAttribute("encoding", "GBK"));
    EXPECT_EQ(doc.GetDocumentText(), "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<r><a/></r>");
    // 36 bytes: 5 for "<?xml", 1+13 for the version, 1+14 for the encoding and 2 for "?>".
    EXPECT_EQ(doc.GetNodeLength(), 36u);
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    EXPECT_EQ(CXmlDocument::SniffEncoding(doc.GetDocumentText()), "GBK");
}

TEST(Edit, SetsDataOfElementsAndNodes) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a>old</a><b/><c><d/></c><!--x--></r>");
    doc.FindElement();
    doc.FindChildElement("a");
    ASSERT_TRUE(doc.SetDataAt(doc.GetChildPos(), "new & longer"));
    doc.FindChildElement("b");
    // The empty self-closing b becomes "<b>5</b>".
    ASSERT_TRUE(doc.SetDataAt(doc.GetChildPos(), 5));
    doc.FindChildElement("c");
    EXPECT_FALSE(doc.SetDataAt(doc.GetChildPos(), "x")); // has a child element
    // Index 0 names no element, so the call fails.
    EXPECT_FALSE(doc.SetDataAt(0, "x"));
    doc.ResetAllPositions();
    doc.FindElement();
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(CXmlDocument::kNodeComment), CXmlDocument::kNodeComment);
    ASSERT_TRUE(doc.SetDataAt(doc.GetCurrentPos(), "comment"));
    EXPECT_FALSE(doc.SetDataAt(doc.GetCurrentPos(), "a-->b<c>")); // would end the comment early
    EXPECT_EQ(doc.GetDocumentText(), "<r><a>new &amp; longer</a><b>5</b><c><d/></c><!--comment--></r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
}

TEST(Edit, AddsAndRemovesNodes) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a/></r>");
    doc.FindElement();
    doc.EnterElement();
    doc.FindElement("a");
    const int flat = CXmlDocument::kAddNoLineBreaks;
    // The flag goes only to the comment and the processing instruction; the expected text shows no
    // line breaks around the other three either.
    ASSERT_TRUE(doc.AddNodeAfter(CXmlDocument::kNodeComment, "c", flat));
    EXPECT_EQ(doc.GetNodeName(), "#comment");
    // Each added node becomes current, so the nodes follow one another in call order.
    ASSERT_TRUE(doc.AddNodeAfter(CXmlDocument::kNodeText, "t<"));
    ASSERT_TRUE(doc.AddNodeAfter(CXmlDocument::kNodeElement, "e x='1'"));
    ASSERT_TRUE(doc.AddNodeAfter(CXmlDocument::kNodeCdata, "d"));
    ASSERT_TRUE(doc.AddNodeAfter(CXmlDocument::kNodeProcessingInstruction, "p", flat));
    // Refused: CDATA holding its own terminator, a lone end tag, element text ending in '/', and a
    // declaration holding markup; none changes the text.
    EXPECT_FALSE(doc.AddNodeAfter(CXmlDocument::kNodeCdata, "]]>"));
    EXPECT_FALSE(doc.AddNodeAfter(CXmlDocument::kNodeLoneEndTag, "a"));
    EXPECT_FALSE(doc.AddNodeAfter(CXmlDocument::kNodeElement, "e/"));
    EXPECT_FALSE(doc.AddNodeAfter(CXmlDocument::kNodeDeclaration, "<a>"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a/><!--c-->t&lt;<e x='1'/><![CDATA[d]]><?p?></r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));

    // Each removal makes the previous node current, walking back to a; removing a, the first
    // child, leaves no current node.
    ASSERT_TRUE(doc.RemoveCurrentNode()); // the processing instruction
    EXPECT_EQ(doc.GetNodeType(), CXmlDocument::kNodeCdata);
    ASSERT_TRUE(doc.RemoveCurrentNode()); // the CDATA section, right behind e
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "e");
    EXPECT_EQ(doc.GetNodeLength(), 0u);
    ASSERT_TRUE(doc.RemoveCurrentNode()); // the element e
    EXPECT_EQ(doc.GetNodeType(), CXmlDocument::kNodeText);
    EXPECT_EQ(doc.GetDataAt(doc.GetCurrentPos()), "t<");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetNodeType(), CXmlDocument::kNodeComment);
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "a");
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetCurrentPos(), 0u);
    EXPECT_FALSE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetDocumentText(), "<r></r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));

    // comments, processing instructions and declarations get line breaks
    doc.SetDocumentText("<r><a/></r>");
    doc.FindElement();
    // r is current, so the comment follows "</r>" at the top level and takes a trailing CRLF.
    ASSERT_TRUE(doc.AddNodeAfter(CXmlDocument::kNodeComment, "c"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a/></r><!--c-->\r\n");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
}

TEST(Edit, DeletesElementsWithTheirLineBreak) {
    CXmlDocument doc;
    doc.SetDocumentText("<r>\r\n<a/>\r\n<b><c/></b>\r\n<d/>\r\n</r>");
    doc.FindElement();
    doc.FindChildElement("b");
    // Remembered positions for b and for c inside it can't be recalled once b is deleted.
    doc.RememberPosition("b");
    doc.EnterElement();
    doc.FindChildElement("c");
    doc.RememberPosition("c");
    doc.LeaveElement();
    // Deleting b also removes the CRLF after it, and the child position falls back to the previous
    // sibling a.
    ASSERT_TRUE(doc.DeleteChildElement());
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<d/>\r\n</r>");
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "a");
    EXPECT_FALSE(doc.RecallPosition("b"));
    EXPECT_FALSE(doc.RecallPosition("c"));
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    // EnterElement makes a current; deleting it leaves no current node since nothing precedes it,
    // so the second delete fails.
    doc.EnterElement();
    ASSERT_TRUE(doc.DeleteElement());
    EXPECT_EQ(doc.GetCurrentPos(), 0u); // a was the first child
    EXPECT_FALSE(doc.DeleteElement());
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<d/>\r\n</r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
}

TEST(Edit, AddsParsedMarkup) {
    CXmlDocument doc;
    doc.SetDocumentText("<r>\r\n<a/>\r\n</r>");
    doc.FindElement();
    doc.FindChildElement("a");
    // The spaces around the markup are dropped and it goes after a with a line break; the single
    // element m becomes the child.
    ASSERT_TRUE(doc.AddMarkup("  <m x='1'><n/>t</m>  ", CXmlDocument::kAddChildLevel));
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "m");
    // With two elements the markup is still inserted but the call returns false.
    EXPECT_FALSE(doc.AddMarkup("<p/><q/>", CXmlDocument::kAddChildLevel)); // two elements: added, not one
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<m x='1'><n/>t</m>\r\n<p/><q/>\r\n</r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    // Unbalanced markup is also inserted as written with a false result; the expected text places
    // it right after p.
    EXPECT_FALSE(doc.AddMarkup("<s><t></s>", CXmlDocument::kAddChildLevel)); // added as it is
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<m x='1'><n/>t</m>\r\n<p/><s><t></s><q/>\r\n</r>");

    doc.SetDocumentText("<r><a>x</a></r>");
    doc.FindElement();
    doc.FindChildElement("a");
    doc.EnterElement();
    doc.FindElement();
    doc.LeaveElement();
    doc.FindChildElement("a");
    doc.EnterElement();
    doc.ResetPosition();
    doc.LeaveElement();
    doc.EnterElement();
    doc.FindElement("a");
    // The steps above move in and out of r and a with resets between and end with a current under
    // r, so a's content "x" is replaced.
    ASSERT_TRUE(doc.ReplaceContentMarkup("<b><c/></b>\r\n<d/>"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a><b><c/></b>\r\n<d/></a></r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
    ASSERT_TRUE(doc.ReplaceContentMarkup(""));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a></a></r>");
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
}

TEST(Edit, RefusesTagsBeyondTheRecordWidths) {
    CXmlDocument doc;
    const std::string name(1020, 'n');
    // "</" plus 1,020 name bytes plus ">" makes 1,023 bytes and is accepted; one more name byte
    // with data needs a 1,024-byte end tag and fails.
    ASSERT_TRUE(doc.AddElement(name.c_str(), "x")); // end tag of 1,023 bytes
    const std::string longer = name + "n";
    EXPECT_FALSE(doc.AddElement(longer.c_str(), "x"));
    // Without data the element is self-closing and needs no end tag, so the longer name passes.
    ASSERT_TRUE(doc.AddElement(longer.c_str()));
    EXPECT_FALSE(doc.AddElement("c", nullptr, CXmlDocument::kAddChildLevel)); // would need a long end tag
    const std::string value(xml::kMaxStartTagLength, 'v');
    // A value of kMaxStartTagLength bytes can't fit in a start tag that also holds a name, "=" and
    // quotes.
    EXPECT_FALSE(doc.SetAttribute("v", value.c_str()));
    EXPECT_TRUE(xmltest::MatchesReparse(doc));
}

// Random edit sequences keep the table equal to what a fresh parse of the text builds.
TEST(Edit, RandomEditSequencesMatchAReparse) {
    // Fixed seed, 60 rounds of 80 steps; a failure prints its round and step.
    std::mt19937 random(20261213);
    auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    const char* const names[] = {"a", "Item", "\xD6\xD0\xCE\xC4", "b\x95\x5C"};
    const char* const texts[] = {"", "x", "a<b&c>", "]]>", "\xD6\xD0 ]", "&amp;", "  "};
    const int lineFlags[] = {0, CXmlDocument::kAddNoLineBreaks};
    for (int round = 0; round < 60; ++round) {
        CXmlDocument doc;
        // Odd rounds start from a prepared document with text, a comment, a processing instruction
        // and an empty element; even rounds edit an empty document.
        if (round % 2) {
            doc.SetDocumentText("<r>\r\n<a x='1'>t<!--c--><b/></a>\r\n<?p?><c></c>\r\n</r>\r\n");
        }
        for (int step = 0; step < 80; ++step) {
            const char* name = names[pick(4)];
            const char* text = texts[pick(7)];
            // Line breaks on or off with equal odds; CDATA is added in one draw of three.
            const int flags = lineFlags[pick(2)] | (pick(3) == 0 ? int(CXmlDocument::kAddCdata) : 0);
            switch (pick(16)) {
            case 0:
                doc.AddElement(name, text, flags);
                break;
            case 1:
                doc.AddElement(name, nullptr, flags | CXmlDocument::kAddChildLevel);
                break;
            case 2:
                doc.AddElement(name, text, flags | CXmlDocument::kAddBefore);
                break;
            case 3:
                doc.SetAttribute(name, text, flags);
                break;
            case 4:
                doc.SetDataAt(doc.GetCurrentPos(), text, flags);
                break;
            case 5:
                doc.SetDataAt(doc.GetChildPos(), text, flags);
                break;
            case 6:
                // Any single bit from 1 to 64 as the node type.
                doc.AddNodeAfter(1 << pick(7), text, flags);
                break;
            case 7:
                doc.DeleteElement();
                break;
            case 8:
                doc.DeleteChildElement();
                break;
            case 9:
                doc.RemoveCurrentNode();
                break;
            case 10:
                doc.AddMarkup("<m><n x='1'/>t</m>",
                              flags | (pick(2) ? int(CXmlDocument::kAddChildLevel) : 0));
                break;
            case 11:
                doc.ReplaceContentMarkup(pick(2) ? "<p/><q>1</q>" : "text");
                break;
            case 12:
                doc.EnterElement();
                break;
            case 13:
                doc.LeaveElement();
                break;
            case 14:
                doc.FindNextNode();
                break;
            default:
                pick(2) ? doc.FindChildElement() : doc.FindElement();
                break;
            }
            // Checked after every step, failed calls included, so a refused edit must also leave
            // the table consistent.
            ASSERT_TRUE(xmltest::MatchesReparse(doc)) << "round " << round << " step " << step;
        }
    }
}

} // namespace
