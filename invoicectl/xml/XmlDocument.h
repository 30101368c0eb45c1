// Quillary's XML document: the whole document as one GBK text plus a table of element records,
// read through a parent, a current and a child position and edited by splicing the text.
#pragma once

#include "xml/XmlElementTable.h"
#include "xml/XmlEncoding.h"
#include "xml/XmlMarkMap.h"
#include "xml/XmlTagAttributes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class CXmlScanner;
struct AttributeSpan;
} // namespace xml

// Holds the whole text plus a table of element records whose start and length are byte offsets
// into that text, so every edit splices the text and then shifts the offsets behind the change.
// Parent, current and child positions index records, and a separate node cursor (type, offset,
// length) can rest on a non-element node after the current element. Copying is deleted; CopyFrom
// duplicates explicitly.
class CXmlDocument {
public:
    // Node types of the node cursor (FindNextNode, GetNodeName, AddNodeAfter).
    enum NodeType : int {
        // Each value is a distinct bit, so several types can be OR-ed into one mask.
        kNodeElement = 1,
        kNodeText = 2,
        kNodeWhitespace = 4,
        kNodeCdata = 8,
        kNodeProcessingInstruction = 16,
        kNodeComment = 32,
        kNodeDeclaration = 64,
        // DeleteNodeAt sets this when the node before a removed range scans as an end tag;
        // BuildNodeMarkup refuses to build one.
        kNodeLoneEndTag = 128,
        // DeleteNodeAt sets this when the node before a removed range scans as an error token.
        kNodeError = 32768,
    };

    // Add flags of the add and set operations.
    enum AddFlags : int {
        // Data goes through BuildCdataSection instead of EscapeMarkup, in AddElementData and
        // SetDataText.
        kAddCdata = 1,
        // InsertMarkup then appends no CRLF and does not move the point over following whitespace;
        // AddNodeAfter forces it for all node types but processing instructions, comments and
        // declarations.
        kAddNoLineBreaks = 2,
        // Without data AddElementData writes "<name />" (start tag name + 4) instead of "<name/>"
        // (name + 3).
        kAddSpaceBeforeSlash = 4,
        kAddKeepReferences = 8,
        // Writes only "<name>" and marks the record unended; refused together with data. A later
        // child add closes it with an end tag.
        kAddStartTagOnly = 16,
        // SetAttributeText always adds this, since values are written inside double quotes.
        kEscapeQuotes = 256,
        // InsertMarkup overwrites the parent's whole content instead of inserting into it.
        kAddReplaceContent = 4096,
        // Inserts at the start of the reference sibling or anchor node, or at the parent's content
        // start when there is none.
        kAddBefore = 8192,
        // AddPlace inserts inside the current element after the child position (at the end of its
        // content when that is 0), and PositionAdded moves the child position to the new element.
        kAddChildLevel = 16384,
    };

    // Document flags.
    enum DocFlags : int {
        kFileUtf16Le = 1,
        kFileUtf8Bom = 4,
        kIgnoreCase = 8,
        kFileRead = 16,
        kFileWrite = 32,
        kFileAppend = 64,
        kFileUtf16Be = 128,
    };

    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Document text, element table and parse.
    bool SetDocumentText(const char* text);
    bool SetDocumentText(std::string_view text);
    const std::string& GetDocumentText() const { return m_text; }
    const std::string& GetResult() const { return m_result; }
    bool CheckWellFormed() const;
    void CopyFrom(const CXmlDocument& other);
    int GetDocFlags() const { return static_cast<int>(m_flags); }
    void SetDocFlags(int flags) { m_flags = static_cast<std::uint32_t>(flags); }

    // Read-only view of the table and positions.
    std::uint32_t GetRecordCount() const { return m_used; }
    // No bounds check: index must be below GetRecordCount(), and freed records are returned as
    // they are.
    const xml::XmlElement& GetRecord(std::uint32_t index) const { return m_table[index]; }
    // Positions are record indexes, 0 meaning none; the parent holds the current element, which
    // holds the child.
    std::uint32_t GetParentPos() const { return m_parent; }
    std::uint32_t GetCurrentPos() const { return m_current; }
    std::uint32_t GetChildPos() const { return m_child; }
    // A nonzero node length means the cursor rests on a non-element node at that text range; zero
    // means it is on the current element, if any.
    int GetNodeType() const { return m_nodeType; }
    std::uint32_t GetNodeOffset() const { return m_nodeOffset; }
    std::uint32_t GetNodeLength() const { return m_nodeLength; }

    // Navigation and reading.
    bool FindElement(const char* name = nullptr);
    bool FindChildElement(const char* name = nullptr);
    // Steps down: current becomes parent, child becomes current and the child position is cleared;
    // fails unless the cursor rests on an element.
    bool EnterElement() {
        if (!IsCurrentElement()) {
            return false;
        }
        SetPositions(m_current, m_child, 0);
        return true;
    }
    // Steps up: with current C under parent P under G, G becomes parent, P current and C the
    // child; fails when the parent is 0.
    bool LeaveElement() {
        if (m_parent == 0) {
            return false;
        }
        SetPositions(Rec(m_parent).parent, m_parent, m_current);
        return true;
    }
    // Keeps the parent and clears current and child, so NextChild from 0 yields the parent's first
    // child again.
    void ResetPosition() { SetPositions(m_parent, 0, 0); }
    void ResetAllPositions() { SetPositions(0, 0, 0); }
    std::string GetChildData() const { return GetDataAt(m_child); }
    std::string GetChildAttribute(const char* name) const { return GetAttributeAt(m_child, name); }
    int FindNextNode(int mask = 0);
    std::string GetNodeName() const;
    std::string GetAttributeNameAt(int n) const;
    bool RememberPosition(const char* name, int map = 0);
    bool RecallPosition(const char* name, int map = 0);
    bool ReserveMarkMap(int buckets, int map = 0);

    std::string GetDataAt(std::uint32_t index) const;
    std::string GetAttributeAt(std::uint32_t index, const char* name) const;
    std::string GetElementName(std::uint32_t index) const;
    std::string GetElementPath(std::uint32_t index) const;
    std::string GetInnerMarkup(std::uint32_t index) const;
    std::string GetOuterMarkup(std::uint32_t index) const;

    // Building and editing.
    bool AddElement(const char* name, const char* data = nullptr, int flags = 0);
    bool SetAttribute(const char* name, const char* value, int flags = 0);
    bool AddElementAt(const char* name, const char* data, int flags = 0);
    // The number always counts as data, even 0, so the element gets a start and end tag.
    bool AddElementAt(const char* name, int data, int flags = 0);
    bool SetAttributeAt(std::uint32_t index, const char* name, const char* value, int flags = 0);
    bool SetAttributeAt(std::uint32_t index, const char* name, int value, int flags = 0);
    bool SetDataAt(std::uint32_t index, const char* text, int flags = 0);
    bool SetDataAt(std::uint32_t index, int value, int flags = 0);
    // The built markup must scan as exactly one node of that type; on success the cursor rests on
    // the new node.
    bool AddNodeAfter(int nodeType, const char* text, int flags = 0);
    // Removes the current element, or the node under the cursor, and moves the cursor to what
    // precedes the removed range.
    bool RemoveCurrentNode();
    bool DeleteElement();
    bool DeleteChildElement();
    // Returns true only for exactly one cleanly parsed top-level element, yet the markup is
    // inserted in other cases too.
    bool AddMarkup(const char* markup, int flags = 0);
    bool ReplaceContentMarkup(const char* markup);

    // Escaping, entities and CDATA.
    static std::string EscapeMarkup(std::string_view text, int flags = 0);
    static std::string UnescapeMarkup(const char* text, int length = -1);
    static std::string BuildCdataSection(std::string_view text);

    // Text files and character encodings.
    bool LoadFromFile(const char* path);
    bool SaveToFile(const char* path);
    static bool LoadTextFile(const char* path, std::string& text, std::string* description = nullptr,
                             int* flags = nullptr, const char* forcedEncoding = nullptr);
    static bool StoreTextFile(const char* path, const std::string& text, std::string* description = nullptr,
                              int* flags = nullptr, const char* forcedEncoding = nullptr);
    static std::string SniffEncoding(std::string_view text);
    static int GetCodePage(const char* encoding);
    static bool EncodingsDiffer(const char* a, const char* b);
    static std::string ConvertUtf8ToAnsi(std::string_view utf8, bool* lost = nullptr) {
        return xml::ConvertUtf8ToAnsi(utf8, lost);
    }
    static std::string ConvertAnsiToUtf8(std::string_view ansi) { return xml::ConvertAnsiToUtf8(ansi); }
    static int ConvertUtf16ToUtf8(char* target, const char16_t* source, int capacity) {
        return xml::ConvertUtf16ToUtf8(target, source, capacity);
    }
    static int ConvertUtf8ToUtf16(char16_t* target, const char* source, int length) {
        return xml::ConvertUtf8ToUtf16(target, source, length);
    }
    static bool IsValidUtf8(const char* text, int length, int* count = nullptr) {
        return xml::IsValidUtf8(text, length, count);
    }
    static int DecodeUtf8(const char*& cursor, const char* end) { return xml::DecodeUtf8(cursor, end); }
    static int DecodeUtf16(const char16_t*& cursor, const char16_t* end) {
        return xml::DecodeUtf16(cursor, end);
    }
    static void EncodeUtf8(int codePoint, char* target, int& count) {
        xml::EncodeUtf8(codePoint, target, count);
    }
    static void EncodeUtf16(int codePoint, char16_t* target, int& count) {
        xml::EncodeUtf16(codePoint, target, count);
    }
    static std::string GetSystemErrorText() { return xml::GetSystemErrorText(); }

private:
    // Carries one splice through InsertMarkup; its markup is moved out during the call.
    struct InsertRequest {
        int nodeType = 0;
        std::uint32_t offset = 0; // anchor node in, new markup out
        std::uint32_t length = 0; // anchor node in, new markup without line breaks out
        std::uint32_t flags = 0;
        std::string markup;
    };

    xml::XmlElement& Rec(std::uint32_t i) { return m_table[i]; }
    const xml::XmlElement& Rec(std::uint32_t i) const { return m_table[i]; }
    // Freed records stay in the table with kElementFreed set, so an index below m_used can still
    // be dead.
    bool IsLive(std::uint32_t i) const { return i < m_used && !Rec(i).Has(xml::kElementFreed); }
    bool IsCurrentElement() const {
        return m_current != 0 && m_nodeLength == 0 && m_nodeType == kNodeElement;
    }
    // Every position change clears the node cursor; node type is element only when there is a
    // current record.
    void SetPositions(std::uint32_t parent, std::uint32_t current, std::uint32_t child) {
        m_parent = parent;
        m_current = current;
        m_child = child;
        m_nodeType = current ? kNodeElement : 0;
        m_nodeOffset = 0;
        m_nodeLength = 0;
    }
    // Empty view for an offset at or past the end; substr shortens a length that runs past it.
    std::string_view Slice(std::size_t offset, std::size_t length) const {
        return offset < m_text.size() ? std::string_view(m_text).substr(offset, length) : std::string_view();
    }

    // Parse.
    bool ParseDocument();
    std::uint32_t ParseElements(std::uint32_t parent, xml::CXmlScanner& scanner);
    std::uint32_t NewRecord();
    void LinkLastChild(std::uint32_t parent, std::uint32_t record);
    void MakeUnended(std::uint32_t record);
    void MarkParseError(std::uint32_t record, const std::string& message);

    // Navigation.
    std::uint32_t NextChild(std::uint32_t parent, std::uint32_t after) const {
        return after ? Rec(after).nextSibling : Rec(parent).firstChild;
    }
    std::uint32_t FindSiblingByName(std::uint32_t parent, std::uint32_t after, std::string_view name) const;
    // The start tag of the record after its "<", or the current processing instruction after its "<?".
    bool TagRange(std::uint32_t index, std::size_t& tagStart, std::size_t& tagEnd) const {
        if (index != 0 && m_nodeType == kNodeElement && IsLive(index)) {
            tagStart = Rec(index).start + 1;
            tagEnd = Rec(index).ContentStart();
        } else if (index == m_current && m_nodeLength != 0 && m_nodeType == kNodeProcessingInstruction) {
            tagStart = m_nodeOffset + 2;
            tagEnd = std::size_t(m_nodeOffset) + m_nodeLength;
        } else {
            return false;
        }
        return tagEnd <= m_text.size() && tagStart <= tagEnd;
    }
    bool FindTagAttribute(std::uint32_t index, std::string_view name, int n, xml::AttributeSpan& span,
                          std::size_t& appendAt) const;
    // The attribute value by name, or (empty name) the n-th attribute name, through the attributes kept
    // from the last read of the same tag.
    bool ReadTagAttribute(std::uint32_t index, const char* name, int n, xml::AttributeSpan& span) const;
    std::string NodeData() const;
    std::string TextNodesData(const xml::XmlElement& element) const;

    // Editing.
    bool InsertMarkup(std::uint32_t parent, std::uint32_t& after, InsertRequest& request,
                      std::int64_t& delta);
    bool FitsDocument(std::size_t added, std::size_t removed) const;
    void ReplaceDocumentText(std::size_t offset, std::size_t oldLength, std::string_view text);
    void ShiftFollowing(std::uint32_t record, std::int64_t delta, bool skipChildren);
    void ShiftAfterNode(std::uint32_t parent, std::uint32_t record, std::int64_t delta);
    void LinkElement(std::uint32_t parent, std::uint32_t after, std::uint32_t record);
    std::uint32_t UnlinkElement(std::uint32_t record);
    void ReleaseSubtree(std::uint32_t record);
    std::uint32_t DeleteElementAt(std::uint32_t record);
    bool DeleteNodeAt();
    std::uint32_t ParseMarkup(std::string_view markup, std::uint32_t& first);
    void MoveParsedRecords(std::uint32_t temporary, std::int64_t shift);
    static bool BuildNodeMarkup(int nodeType, std::string_view text, std::string& markup);
    bool IsSingleNode(std::string_view markup, int nodeType) const;
    // Where an add goes: after the main position at its level (after the node there when it is not an
    // element), or with kAddChildLevel after the child position inside the main element; false when the
    // main position holds no element then.
    bool AddPlace(int flags, std::uint32_t& parent, std::uint32_t& after, InsertRequest& request) const;
    // The positions after an add: the added element becomes the main position, or the child position.
    void PositionAdded(int flags, std::uint32_t parent, std::uint32_t added);
    bool AddElementData(const char* name, std::string_view data, bool hasData, int flags);
    bool SetAttributeText(std::uint32_t index, const char* name, std::string_view value, int flags);
    bool SetDataText(std::uint32_t index, std::string_view text, int flags);
    void PurgeMarks();

    // Every record offset indexes this text; all editing paths change it through
    // ReplaceDocumentText.
    std::string m_text;
    std::string m_result;
    std::uint32_t m_parent = 0;
    std::uint32_t m_current = 0;
    std::uint32_t m_child = 0;
    // Slots in use, freed ones included; records parsed last hold the highest indexes, which
    // MoveParsedRecords relies on.
    std::uint32_t m_used = 0;
    int m_nodeType = 0;
    std::uint32_t m_nodeOffset = 0;
    std::uint32_t m_nodeLength = 0;
    std::uint32_t m_flags = 0;
    xml::CXmlMarkMaps m_marks;
    // Record 0 is the document root: top-level elements hang from its firstChild, LeaveElement
    // stops at parent 0 and ShiftFollowing ends its walk there.
    xml::CXmlElementTable m_table;
    // Attribute reads keep what they found, so that even a const document is not for several threads at once.
    mutable xml::CTagAttributes m_tagAttributes;
};
