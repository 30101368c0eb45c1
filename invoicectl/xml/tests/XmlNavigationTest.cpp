/*
 * Drives CXmlDocument's cursor over texts that each test parses first with SetDocumentText. The
 * cursor is a parent, a current and a child position, moved by FindElement, FindChildElement,
 * EnterElement, LeaveElement and the reset calls. Further tests read child data, attributes,
 * markup and nodes through FindNextNode, store and recall named marks, and pass record indices
 * that lie past the table.
 */
#include "XmlTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const char* const kInvoice = "<InvInfo><Item name=\"a\"/><Item name=\"b\"/></InvInfo>";

TEST(Navigation, FindsChildrenInOrderAndKeepsTheLastFound) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(kInvoice));
    // With no name, FindElement makes the first top-level element current; each FindChildElement
    // then searches on past the last child found.
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "InvInfo");
    ASSERT_TRUE(doc.FindChildElement("Item"));
    EXPECT_EQ(doc.GetChildAttribute("name"), "a");
    ASSERT_TRUE(doc.FindChildElement("Item"));
    EXPECT_EQ(doc.GetChildAttribute("name"), "b");
    const std::uint32_t second = doc.GetChildPos();
    // A failed search leaves the child position on the last Item found.
    EXPECT_FALSE(doc.FindChildElement("Item"));
    EXPECT_EQ(doc.GetChildPos(), second);
    // Paths number same-named siblings from 1: the second Item reads [2], while the first, reached
    // through the previous-sibling link, carries no index.
    EXPECT_EQ(doc.GetElementPath(second), "/InvInfo/Item[2]");
    EXPECT_EQ(doc.GetElementPath(doc.GetRecord(second).prevSibling), "/InvInfo/Item");

    // ResetPosition clears the current and child positions, so FindElement starts at the root
    // again; the root has no sibling, so the next FindElement fails.
    doc.ResetPosition();
    EXPECT_EQ(doc.GetChildPos(), 0u);
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "InvInfo");
    EXPECT_FALSE(doc.FindElement());
}

TEST(Navigation, FindChildElementFirstMovesToTheFirstElement) {
    CXmlDocument doc;
    doc.SetDocumentText(kInvoice);
    // With no current element the root is made current first, and a name ends at a space or slash,
    // so Item x and Item/sub both match Item.
    ASSERT_TRUE(doc.FindChildElement("Item x"));
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "InvInfo");
    EXPECT_TRUE(doc.FindChildElement("Item/sub"));
    EXPECT_FALSE(doc.FindChildElement("Items"));

    CXmlDocument empty;
    EXPECT_FALSE(empty.FindChildElement());
    EXPECT_EQ(empty.GetChildPos(), 0u);
}

TEST(Navigation, EnterAndLeaveMoveTheThreePositions) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a><b/></a><c/></r>");
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_FALSE(doc.LeaveElement());
    doc.FindElement("r");
    doc.FindChildElement("a");
    const std::uint32_t r = doc.GetCurrentPos();
    const std::uint32_t a = doc.GetChildPos();
    // EnterElement moves down a level: current becomes parent, child becomes current, and child is
    // cleared.
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetParentPos(), r);
    EXPECT_EQ(doc.GetCurrentPos(), a);
    EXPECT_EQ(doc.GetChildPos(), 0u);
    ASSERT_TRUE(doc.FindChildElement());
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "b");
    // LeaveElement moves back up; r is top-level, so its parent is record 0.
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetParentPos(), 0u);
    EXPECT_EQ(doc.GetCurrentPos(), r);
    EXPECT_EQ(doc.GetChildPos(), a);
    doc.ResetAllPositions();
    EXPECT_EQ(doc.GetCurrentPos(), 0u);
}

struct DataCase {
    std::string text;
    std::string data;
};

class ChildDataTable : public ::testing::TestWithParam<DataCase> {};

TEST_P(ChildDataTable, ReadsTheChildData) {
    CXmlDocument doc;
    doc.SetDocumentText("<r>" + GetParam().text + "</r>");
    ASSERT_TRUE(doc.FindChildElement());
    EXPECT_EQ(doc.GetChildData(), GetParam().data);
}

// Entities and CDATA are decoded and joined, and whitespace-only text beside a comment gives
// nothing while other text keeps its spaces. A child element adds nothing, a character reference
// comes out as the two bytes written before it, and two CDATA sections carry a ]]> between them.
INSTANTIATE_TEST_SUITE_P(Contents, ChildDataTable,
                         ::testing::Values(DataCase{"<Version>1.00000</Version>", "1.00000"},
                                           DataCase{"<a>x &amp; <![CDATA[<y>]]> z</a>", "x & <y> z"},
                                           DataCase{"<a> <!--c--> </a>", ""}, DataCase{"<a><b/></a>", ""},
                                           DataCase{"<a> x </a>", " x "}, DataCase{"<a/>", ""},
                                           DataCase{"<a></a>", ""},
                                           DataCase{"<a>\xD6\xD0&#20013;</a>", "\xD6\xD0\xD6\xD0"},
                                           DataCase{"<a><![CDATA[a]]]]><![CDATA[>b]]></a>", "a]]>b"}));

TEST(Navigation, ReadsAttributesOfEveryQuotingKind) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a d=\"1\" s='A&amp;B' u=x open g='\x95\x5C'/></r>");
    doc.FindChildElement("a");
    EXPECT_EQ(doc.GetChildAttribute("d"), "1");
    EXPECT_EQ(doc.GetChildAttribute("s"), "A&B");
    EXPECT_EQ(doc.GetChildAttribute("u"), "x");
    EXPECT_EQ(doc.GetChildAttribute("open"), "open");
    EXPECT_EQ(doc.GetChildAttribute("g"), "\x95\x5C");
    EXPECT_EQ(doc.GetChildAttribute("missing"), "");
    EXPECT_EQ(doc.GetChildAttribute(nullptr), "");
    doc.ResetAllPositions();
    // These calls make a the current element; GetAttributeNameAt counts its attributes from 0 in
    // tag order (d, s, u, open, g), so index 5 is past the end.
    doc.FindElement();
    doc.EnterElement();
    doc.FindElement("a");
    EXPECT_EQ(doc.GetAttributeNameAt(0), "d");
    EXPECT_EQ(doc.GetAttributeNameAt(3), "open");
    EXPECT_EQ(doc.GetAttributeNameAt(5), "");
}

// Tags whose attributes all read name="value" and tags that mix in other forms read alike.
TEST(Navigation, ReadsAttributesAmongOtherForms) {
    struct Case {
        const char* tag;
        const char* name;
        const char* value;
    };
    // Rows step over spaces around =, missing spaces, a quoted >, bare names, GBK bytes and a
    // stray quoted string. In x=="1" the second = begins an unquoted value, so x reads ="1".
    // Asking for y does not find yy, "y z" finds y because a name ends at a space, and Y finds
    // nothing.
    const Case cases[] = {
        {"<a x = \"1\" y='2'>", "y", "2"},
        {"<a x=\"1\"y=\"2\">", "y", "2"},
        {"<a x=\"a>b\" y=\"2\"/>", "y", "2"},
        {"<a x=\"1\" open y='2'>", "y", "2"},
        {"<a x=\"1\" open y='2'>", "open", "open"},
        {"<a x==\"1\">", "x", "=\"1\""},
        {"<a x=\"1\" u=v y='2'>", "y", "2"},
        {"<a \xD6\x5C=\"1\" b='\x81\x7C'>", "b", "\x81\x7C"},
        {"<a \xD6\x5C=\"1\" b='\x81\x7C'>", "\xD6\x5C", "1"},
        {"<a y=\"1\" yy=\"2\">", "yy", "2"},
        {"<a y=\"1\">", "y z", "1"},
        {"<a y=\"1\">", "Y", ""},
        {"<a y=\"1\" \"q\" z='3'>", "z", "3"},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        // Every row gets </a></r> appended, even after a self-closing tag; only the lookup is
        // checked, not the parse result.
        doc.SetDocumentText(std::string("<r>") + c.tag + "</a></r>");
        ASSERT_TRUE(doc.FindChildElement()) << c.tag;
        EXPECT_EQ(doc.GetChildAttribute(c.name), c.value) << c.tag << " " << c.name;
    }
    CXmlDocument doc;
    // With kIgnoreCase attribute names compare without case, so X is answered by x, the first
    // match.
    doc.SetDocFlags(CXmlDocument::kIgnoreCase);
    doc.SetDocumentText("<r><a x=\"1\" X=\"2\"/></r>");
    doc.FindChildElement();
    EXPECT_EQ(doc.GetChildAttribute("X"), "1");
}

TEST(Navigation, MarkupOfAnElement) {
    CXmlDocument doc;
    doc.SetDocumentText("<r>\r\n<a x='1'>t<b/></a>\r\n</r>");
    doc.FindChildElement("a");
    const std::uint32_t a = doc.GetChildPos();
    // Inner markup lies between the tags; outer markup covers the tags plus the line break after
    // the end tag. Index 0 gives empty strings for both.
    EXPECT_EQ(doc.GetInnerMarkup(a), "t<b/>");
    EXPECT_EQ(doc.GetOuterMarkup(a), "<a x='1'>t<b/></a>\r\n");
    EXPECT_EQ(doc.GetInnerMarkup(0), "");
    EXPECT_EQ(doc.GetOuterMarkup(0), "");
}

TEST(Navigation, NodeCursorVisitsEveryNodeOfTheLevel) {
    CXmlDocument doc;
    doc.SetDocumentText(
        "<?xml version=\"1.0\"?><!DOCTYPE r><r>t<!--c--><a/><![CDATA[d]]><?p x?></z>< q></r>");
    struct Step {
        int type;
        std::string name;
        std::string data;
    };
    // FindNextNode returns the node type as a bit: 16 for an instruction, 64 for a doctype, 1 for
    // an element. An instruction's data drops the <? ?> delimiters, while the doctype's keeps its
    // own.
    const Step top[] = {{16, "xml", "xml version=\"1.0\""}, {64, "r", "<!DOCTYPE r>"}, {1, "r", ""}};
    for (const Step& step : top) {
        ASSERT_EQ(doc.FindNextNode(), step.type);
        EXPECT_EQ(doc.GetNodeName(), step.name);
        if (step.type != 1) {
            EXPECT_EQ(doc.GetDataAt(doc.GetCurrentPos()), step.data);
        }
    }
    EXPECT_EQ(doc.FindNextNode(), 0);
    ASSERT_TRUE(doc.EnterElement());
    // Inside r come text 2, comment 32, element 1, CDATA 8, instruction 16, an end tag without a
    // start 128, and the malformed < q> 32768 with no name.
    const Step inner[] = {{2, "#text", "t"},          {32, "#comment", "c"}, {1, "a", ""},
                          {8, "#cdata-section", "d"}, {16, "p", "p x"},      {128, "z", "z"},
                          {32768, "", "< q>"}};
    for (const Step& step : inner) {
        ASSERT_EQ(doc.FindNextNode(), step.type) << step.name;
        EXPECT_EQ(doc.GetNodeName(), step.name);
        if (step.type != 1) {
            EXPECT_EQ(doc.GetDataAt(doc.GetCurrentPos()), step.data);
        }
    }
    EXPECT_EQ(doc.FindNextNode(), 0);
    EXPECT_EQ(doc.GetNodeType(), CXmlDocument::kNodeError);

    // ResetPosition keeps the level inside r and restarts at its first node; the mask makes
    // FindNextNode skip nodes of every other type.
    doc.ResetPosition();
    ASSERT_EQ(doc.FindNextNode(CXmlDocument::kNodeComment), 32);
    EXPECT_EQ(doc.GetNodeName(), "#comment");
    ASSERT_EQ(doc.FindNextNode(CXmlDocument::kNodeCdata | CXmlDocument::kNodeProcessingInstruction), 8);
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "a"); // the element before the node
}

TEST(Navigation, MarksRestoreNamedPositions) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a/><b/><c/></r>");
    doc.FindChildElement("a");
    // A mark stores the parent, current and child positions under a name.
    EXPECT_TRUE(doc.RememberPosition("x"));
    doc.FindChildElement("b");
    EXPECT_TRUE(doc.RememberPosition("x")); // the later position wins
    doc.FindChildElement("c");
    EXPECT_TRUE(doc.RememberPosition("ab")); // "ab" and "ba" share a bucket
    doc.FindChildElement();
    EXPECT_FALSE(doc.RememberPosition(nullptr));
    doc.ResetAllPositions();
    // After ResetAllPositions, ba stores all-zero positions, so recalling it clears the cursor.
    EXPECT_TRUE(doc.RememberPosition("ba"));
    doc.FindElement();
    // The second argument names a mark map; root, stored in map 2, is found only by a recall
    // naming map 2.
    EXPECT_TRUE(doc.RememberPosition("root", 2));

    doc.ResetAllPositions();
    ASSERT_TRUE(doc.RecallPosition("x"));
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "b");
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "r");
    ASSERT_TRUE(doc.RecallPosition("ab"));
    EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "c");
    ASSERT_TRUE(doc.RecallPosition("ba"));
    EXPECT_EQ(doc.GetParentPos(), 0u);
    EXPECT_EQ(doc.GetCurrentPos(), 0u);
    ASSERT_TRUE(doc.RecallPosition("root", 2));
    EXPECT_EQ(doc.GetElementName(doc.GetCurrentPos()), "r");
    EXPECT_EQ(doc.GetChildPos(), 0u);
    EXPECT_FALSE(doc.RecallPosition("root"));
    EXPECT_FALSE(doc.RecallPosition("none"));
    EXPECT_FALSE(doc.RecallPosition(nullptr));

    EXPECT_FALSE(doc.ReserveMarkMap(3, 1)); // created above with map 2
    EXPECT_TRUE(doc.ReserveMarkMap(3, 4));
    EXPECT_FALSE(doc.ReserveMarkMap(3, 4));
    EXPECT_FALSE(doc.ReserveMarkMap(0, 9));
    EXPECT_FALSE(doc.ReserveMarkMap(3, -1));

    doc.SetDocumentText(doc.GetDocumentText()); // a parse drops the marks
    EXPECT_FALSE(doc.RecallPosition("x"));
}

// Gives m followed by the decimal number, so 7 gives m7.
std::string MarkName(int i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'm');
    return name;
}

TEST(Navigation, ManyMarksInOneBucket) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a/></r>");
    // Forty names share one bucket of the reserved map, and each must still be stored and
    // recalled.
    ASSERT_TRUE(doc.ReserveMarkMap(1));
    doc.FindChildElement();
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(doc.RememberPosition(MarkName(i).c_str()));
    }
    doc.ResetAllPositions();
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(doc.RecallPosition(MarkName(i).c_str()));
        EXPECT_EQ(doc.GetElementName(doc.GetChildPos()), "a");
    }
}

// Indices 5, one million and the largest 32-bit value all lie past the three records (document, r,
// a): readers give empty strings, setters give false, and the text stays unchanged.
TEST(Navigation, BadRecordIndicesReadNothing) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><a>x</a></r>");
    for (std::uint32_t index : {5u, 1000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(doc.GetDataAt(index), "");
        EXPECT_EQ(doc.GetAttributeAt(index, "x"), "");
        EXPECT_EQ(doc.GetElementName(index), "");
        EXPECT_EQ(doc.GetElementPath(index), "");
        EXPECT_EQ(doc.GetInnerMarkup(index), "");
        EXPECT_EQ(doc.GetOuterMarkup(index), "");
        EXPECT_FALSE(doc.SetAttributeAt(index, "x", "1"));
        EXPECT_FALSE(doc.SetDataAt(index, "1"));
    }
    EXPECT_EQ(doc.GetDocumentText(), "<r><a>x</a></r>");
}

} // namespace
