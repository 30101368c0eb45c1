/*
 * Implements CXmlDocument's cursor navigation and reads over an index of element records:
 * Rec(index) gives each element's parent, firstChild and nextSibling links and its span in m_text.
 * The cursor is m_parent, m_current and m_child, plus an optional non-element node (m_nodeType,
 * m_nodeOffset, m_nodeLength) that FindNextNode selects. Names, attribute values and node contents
 * are read on demand by running a CXmlScanner over a slice of m_text that ends at the relevant tag
 * or content end, so a scan cannot run past it. Marks record one cursor level with a flag, which
 * RecallPosition uses to rebuild all three positions.
 */
#include "xml/XmlDocument.h"
#include "xml/XmlScanner.h"
#include "xml/XmlText.h"

#include <cstring>

using namespace xml;

namespace {

// The text between an opening and a closing delimiter of a node; empty when they overlap.
std::string_view Inner(std::string_view node, std::size_t open, std::size_t close) {
    // For example, the comment "<!--x-->" with open 4 and close 3 gives "x", while "<!-->" (5
    // bytes, fewer than 7) gives empty.
    if (node.size() < open + close) {
        return {};
    }
    return node.substr(open, node.size() - open - close);
}

} // namespace

std::uint32_t CXmlDocument::FindSiblingByName(std::uint32_t parent, std::uint32_t after,
                                              std::string_view name) const {
    if (name.empty()) {
        return NextChild(parent, after);
    }
    // Walks the siblings that follow the one NextChild returns, and compares each start tag's name
    // with name according to m_flags.
    for (std::uint32_t candidate = NextChild(parent, after); candidate;
         candidate = Rec(candidate).nextSibling) {
        const XmlElement& element = Rec(candidate);
        // The slice ends at the content start and the scan begins just after "<", so NextWord
        // reads only the tag name.
        CXmlScanner scanner(Slice(0, element.ContentStart()), m_flags, element.start + 1);
        if (scanner.NextWord() && scanner.MatchName(name)) {
            return candidate;
        }
    }
    return 0;
}

bool CXmlDocument::FindElement(const char* name) {
    // A table with no capacity means no element index, so there is nothing to search.
    if (m_table.Capacity() == 0) {
        return false;
    }
    const std::uint32_t found =
        name && *name ? FindSiblingByName(m_parent, m_current, name) : NextChild(m_parent, m_current);
    if (found == 0) {
        return false;
    }
    // The found element becomes current at its parent's level, and the child position is cleared.
    SetPositions(Rec(found).parent, found, 0);
    return true;
}

bool CXmlDocument::FindChildElement(const char* name) {
    if (m_current == 0) {
        // With no current element, this first steps to the next element at the current level, so
        // that the child search has a parent.
        FindElement();
    }
    // Without a current element there is no level to search.
    if (m_current == 0) {
        return false;
    }
    const std::uint32_t found =
        name && *name ? FindSiblingByName(m_current, m_child, name) : NextChild(m_current, m_child);
    if (found == 0) {
        return false;
    }
    // The current element stays current; only the child position moves.
    SetPositions(Rec(m_current).parent, m_current, found);
    return true;
}

std::string CXmlDocument::NodeData() const {
    const std::string_view node = Slice(m_nodeOffset, m_nodeLength);
    // Strips each node kind's delimiters: "<!--" and "-->", "<?" and "?>", nine bytes before and
    // three after a CDATA section, and "</" and ">" around a lone end tag.
    switch (m_nodeType) {
    case kNodeComment:
        return std::string(Inner(node, 4, 3));
    case kNodeProcessingInstruction:
        return std::string(Inner(node, 2, 2));
    case kNodeCdata:
        return std::string(Inner(node, 9, 3));
    case kNodeText:
        return UnescapeMarkup(node.data(), static_cast<int>(node.size()));
    case kNodeLoneEndTag:
        return std::string(Inner(node, 2, 1));
    default:
        return std::string(node);
    }
}

// Joins the text and CDATA nodes of an element content that holds markup.
std::string CXmlDocument::TextNodesData(const XmlElement& element) const {
    const std::size_t contentEnd = element.ContentStart() + element.ContentLength();
    // The slice ends at the content end, so the scan stops before the element's own end tag. Child
    // tags, comments, processing instructions and whitespace-only runs are all left out.
    CXmlScanner scanner(Slice(0, contentEnd), m_flags, element.ContentStart());
    std::string data;
    XmlToken token;
    for (scanner.ScanNode(token); token.type != kTokenEnd; scanner.ScanNode(token)) {
        const std::string_view node = Slice(token.start, token.length);
        if (token.type == kTokenText) {
            data += UnescapeMarkup(node.data(), static_cast<int>(node.size()));
        } else if (token.type == kTokenCdata) {
            data += Inner(node, 9, 3);
        }
    }
    return data;
}

std::string CXmlDocument::GetDataAt(std::uint32_t index) const {
    // When a non-element node is selected under the current element, that node's data is returned
    // instead of the element's.
    if (index == m_current && m_nodeLength != 0) {
        return NodeData();
    }
    if (!IsLive(index)) {
        return {};
    }
    const XmlElement& element = Rec(index);
    // An element with child elements, or with no content after its start tag, yields empty.
    if (element.firstChild != 0 || element.length == element.StartTagLength()) {
        return {};
    }
    const std::string_view content = Slice(element.ContentStart(), element.ContentLength());
    std::size_t markup = 0;
    // Finds the first "<" or "&"; content with neither is returned unchanged.
    while (markup < content.size() && content[markup] != '<' && content[markup] != '&') {
        ++markup;
    }
    if (markup == content.size()) {
        return std::string(content);
    }
    // A "<" means comments or CDATA are mixed in, so the text must be gathered node by node;
    // content with only "&" is unescaped in one piece.
    if (FindByte(content, '<', markup) != std::string_view::npos) {
        return TextNodesData(element);
    }
    return UnescapeMarkup(content.data(), static_cast<int>(content.size()));
}

bool CXmlDocument::FindTagAttribute(std::uint32_t index, std::string_view name, int n, AttributeSpan& span,
                                    std::size_t& appendAt) const {
    std::size_t tagStart = 0;
    std::size_t tagEnd = 0;
    if (!TagRange(index, tagStart, tagEnd)) {
        return false;
    }
    CXmlScanner scanner(Slice(0, tagEnd), m_flags, tagStart);
    const bool found = scanner.FindAttribute(name, n, span);
    // Where the scan stopped: after the matched attribute, or after the last attribute when none
    // matched, which gives a point to append a new attribute.
    appendAt = scanner.Position();
    return found;
}

inline bool CXmlDocument::ReadTagAttribute(std::uint32_t index, const char* name, int n,
                                           AttributeSpan& span) const {
    std::size_t tagStart = 0;
    std::size_t tagEnd = 0;
    if (!TagRange(index, tagStart, tagEnd)) {
        return false;
    }
    // When m_tagAttributes has no attribute list for this tag, the scanner searches the tag text
    // directly.
    const std::vector<QuotedAttribute>* attributes = m_tagAttributes.Of(Slice(0, tagEnd), tagStart);
    if (!attributes) {
        CXmlScanner scanner(Slice(0, tagEnd), m_flags, tagStart);
        return scanner.FindAttribute(name ? name : "", n, span);
    }
    // With no name, n selects the n-th attribute and the span covers its name; with a name, n is
    // not used on this path.
    if (!name || *name == '\0') {
        if (static_cast<std::size_t>(n) >= attributes->size()) {
            return false;
        }
        const QuotedAttribute& attribute = (*attributes)[n];
        span = AttributeSpan{attribute.nameStart, attribute.nameEnd};
        return true;
    }
    for (const QuotedAttribute& attribute : *attributes) {
        const std::string_view word(m_text.data() + attribute.nameStart,
                                    attribute.nameEnd - attribute.nameStart);
        if (NameMatches(word, name, m_flags)) {
            span = AttributeSpan{attribute.valueStart, attribute.valueEnd, true, true};
            return true;
        }
    }
    return false;
}

std::string CXmlDocument::GetAttributeAt(std::uint32_t index, const char* name) const {
    AttributeSpan span;
    if (!name || !ReadTagAttribute(index, name, 0, span)) {
        return {};
    }
    const std::string_view value = Slice(span.start, span.end - span.start);
    // Values without "&" skip unescaping.
    if (FindByte(value, '&', 0) == std::string_view::npos) {
        return std::string(value);
    }
    return UnescapeMarkup(value.data(), static_cast<int>(value.size()));
}

std::string CXmlDocument::GetAttributeNameAt(int n) const {
    AttributeSpan span;
    // A negative n is refused here, before ReadTagAttribute compares it as a size_t.
    if (n < 0 || !ReadTagAttribute(m_current, nullptr, n, span)) {
        return {};
    }
    return std::string(Slice(span.start, span.end - span.start));
}

std::string CXmlDocument::GetElementName(std::uint32_t index) const {
    if (index == 0 || !IsLive(index)) {
        return {};
    }
    const XmlElement& element = Rec(index);
    CXmlScanner scanner(Slice(0, element.ContentStart()), m_flags, element.start + 1);
    return scanner.NextWord() ? scanner.GetTokenText() : std::string();
}

std::string CXmlDocument::GetElementPath(std::uint32_t index) const {
    if (index == 0 || !IsLive(index)) {
        return {};
    }
    std::string path;
    // Climbs parent links until it reaches 0, prepending one step for each level.
    for (std::uint32_t e = index; e; e = Rec(e).parent) {
        const std::string name = GetElementName(e);
        int k = 1;
        // Counts the earlier siblings with the same name, so the third <item> gives "/item[3]" and
        // the first stays "/item". For a top-level element this reads record 0's child list.
        for (std::uint32_t s = Rec(Rec(e).parent).firstChild; s && s != e; s = Rec(s).nextSibling) {
            if (GetElementName(s) == name) {
                ++k;
            }
        }
        path.insert(0, k == 1 ? "/" + name : "/" + name + "[" + IntToText(k) + "]");
    }
    return path;
}

std::string CXmlDocument::GetInnerMarkup(std::uint32_t index) const {
    if (index == 0 || !IsLive(index)) {
        return {};
    }
    const XmlElement& element = Rec(index);
    return std::string(Slice(element.ContentStart(), element.ContentLength()));
}

std::string CXmlDocument::GetOuterMarkup(std::uint32_t index) const {
    if (index == 0 || !IsLive(index)) {
        return {};
    }
    const XmlElement& element = Rec(index);
    std::size_t end = element.End();
    std::size_t afterSpace = 0;
    // When WhitespaceRunsToTag reports a whitespace run that reaches a tag, the result also takes
    // in that run, up to afterSpace.
    if (end <= m_text.size() && WhitespaceRunsToTag(m_text, end, afterSpace)) {
        end = afterSpace;
    }
    return std::string(Slice(element.start, end - element.start));
}

int CXmlDocument::FindNextNode(int mask) {
    const std::uint32_t parent = m_parent;
    std::uint32_t lastElement = 0;
    std::size_t position = 0;
    // Resumes after the selected non-element node, otherwise after the current element, otherwise
    // at the parent's content start; at top level with nothing selected, it resumes at offset 0.
    if (m_nodeLength != 0) {
        position = std::size_t(m_nodeOffset) + m_nodeLength;
        lastElement = m_current;
    } else if (m_current != 0) {
        position = Rec(m_current).End();
        lastElement = m_current;
    } else if (parent != 0) {
        // A parent without an end tag has no content to walk.
        if (Rec(parent).EndTagLength() == 0) {
            return 0;
        }
        position = Rec(parent).ContentStart();
    }
    // The parent's end tag starts exactly at its content end; any other end tag met is reported as
    // a lone end tag.
    const std::size_t levelEnd =
        parent ? std::size_t(Rec(parent).ContentStart()) + Rec(parent).ContentLength() : m_text.size();
    CXmlScanner scanner(m_text, m_flags, position);
    XmlToken token;
    for (;;) {
        scanner.ScanNode(token);
        int type = token.type;
        if (type == kTokenEnd) {
            return 0;
        }
        if (type == kTokenEndTag) {
            if (parent != 0 && token.start == levelEnd) {
                return 0;
            }
            type = kNodeLoneEndTag;
        } else if (type == kTokenError) {
            type = kNodeError;
        } else if (type == kTokenStartTag) {
            // Start tags are paired with index records in order: the next sibling of the last
            // element passed, or the parent's first child.
            const std::uint32_t element = lastElement ? Rec(lastElement).nextSibling : Rec(parent).firstChild;
            if (element == 0) {
                return 0;
            }
            if (mask == 0 || (mask & kNodeElement)) {
                SetPositions(parent, element, 0);
                return kNodeElement;
            }
            lastElement = element;
            // Jumps over the whole skipped element, to whichever lies further: its recorded end or
            // the end of its start tag.
            scanner.SetPosition(std::max<std::size_t>(Rec(element).End(), token.End()));
            continue;
        }
        // Other token types serve directly as node types here, so they are tested against the mask
        // bits themselves; a mask of 0 accepts any node.
        if (mask == 0 || (mask & type)) {
            // lastElement stays current, so the next call resumes after this node and pairs later
            // start tags with the right records.
            SetPositions(parent, lastElement, 0);
            m_nodeType = type;
            m_nodeOffset = static_cast<std::uint32_t>(token.start);
            m_nodeLength = static_cast<std::uint32_t>(token.length);
            return type;
        }
    }
}

std::string CXmlDocument::GetNodeName() const {
    if (m_nodeLength == 0) {
        return GetElementName(m_current);
    }
    const std::size_t nodeEnd = std::size_t(m_nodeOffset) + m_nodeLength;
    // Starting two bytes in skips "<?" or "</", so the first word is the processing-instruction
    // target or the end-tag name.
    CXmlScanner scanner(Slice(0, nodeEnd), m_flags, m_nodeOffset + 2);
    switch (m_nodeType) {
    case kNodeText:
    case kNodeWhitespace:
        return "#text";
    case kNodeCdata:
        return "#cdata-section";
    case kNodeComment:
        return "#comment";
    case kNodeProcessingInstruction:
    case kNodeLoneEndTag:
        return scanner.NextWord() ? scanner.GetTokenText() : std::string();
    case kNodeDeclaration:
        // The first word after "<!" is the declaration keyword, so the name is the second word.
        scanner.NextWord();
        return scanner.NextWord() ? scanner.GetTokenText() : std::string();
    default:
        return {};
    }
}

bool CXmlDocument::RememberPosition(const char* name, int map) {
    if (!name) {
        return false;
    }
    bool created = false;
    // 7 is the bucket count used if the map has to be created.
    MarkMap* marks = m_marks.GetMarkMap(map, 7, created);
    if (!marks) {
        return false;
    }
    // Stores the deepest cursor level that is set, with a flag recording which level it was.
    if (m_child) {
        marks->Store(name, m_child, kMarkChild);
    } else if (m_current) {
        marks->Store(name, m_current, kMarkCurrent);
    } else {
        marks->Store(name, m_parent, 0);
    }
    return true;
}

bool CXmlDocument::RecallPosition(const char* name, int map) {
    if (!name) {
        return false;
    }
    bool created = false;
    const MarkMap* marks = m_marks.GetMarkMap(map, 7, created);
    const MarkEntry* entry = marks ? marks->Find(name) : nullptr;
    // A mark whose element is no longer live fails without moving the cursor.
    if (!entry || !IsLive(entry->index)) {
        return false;
    }
    const std::uint32_t stored = entry->index;
    const std::uint32_t parent = Rec(stored).parent;
    // A mark taken at child level restores the stored element's parent as current, and that
    // element as its child.
    if (entry->flags & kMarkChild) {
        SetPositions(Rec(parent).parent, parent, stored);
    } else if (entry->flags & kMarkCurrent) {
        SetPositions(parent, stored, 0);
    } else {
        SetPositions(stored, 0, 0);
    }
    return true;
}

bool CXmlDocument::ReserveMarkMap(int buckets, int map) {
    bool created = false;
    // Returns true only when the map was newly created; asking for an existing map returns false.
    return m_marks.GetMarkMap(map, buckets, created) != nullptr && created;
}

void CXmlDocument::PurgeMarks() {
    // Drops every mark whose element is no longer live.
    m_marks.Purge([this](std::uint32_t index) { return !IsLive(index); });
}
