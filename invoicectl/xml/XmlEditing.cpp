/*
 * Edits the document by splicing m_text and then repairing the element table so every record's
 * start and length still match the text. Builders produce markup, InsertMarkup or
 * ReplaceDocumentText splices it in, and ShiftFollowing or ShiftAfterNode add the size change to
 * later starts and to enclosing lengths. Records come from NewRecord before a splice and are
 * marked freed when it fails; deleted records are marked freed and stay in the table. Sibling
 * chains are circular backwards: a first child's prevSibling names the last child.
 */
#include "xml/XmlDocument.h"
#include "xml/XmlScanner.h"
#include "xml/XmlText.h"

#include <cstring>

using namespace xml;

namespace {

// Applies a signed change to an unsigned offset through 64-bit arithmetic, e.g. Add(10, -4) gives
// 6; the cast back truncates, so the result must stay in range.
std::uint32_t Add(std::uint32_t value, std::int64_t delta) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value) + delta);
}

} // namespace

// Compares the size after swapping removed bytes for added ones against kMaxDocumentLength;
// removed must not exceed the current size.
bool CXmlDocument::FitsDocument(std::size_t added, std::size_t removed) const {
    return m_text.size() - removed + added <= kMaxDocumentLength;
}

void CXmlDocument::ReplaceDocumentText(std::size_t offset, std::size_t oldLength, std::string_view text) {
    const std::size_t total = m_text.size() + text.size() - oldLength;
    // Grows to the needed size plus half of it plus 128, e.g. 1000 bytes reserve 1628, so a run of
    // small edits does not reallocate each time.
    if (m_text.capacity() < total) {
        m_text.reserve(total + total / 2 + 128);
    }
    m_text.replace(offset, oldLength, text);
    // The cached attribute spans hold offsets into the old text, so every splice drops them.
    m_tagAttributes.Forget();
}

// Adds delta to the start of every element behind the record in document order and to the length of
// every element that encloses the change; the record itself stays.
void CXmlDocument::ShiftFollowing(std::uint32_t record, std::int64_t delta, bool skipChildren) {
    std::uint32_t at = record;
    std::uint32_t inside = 0; // levels below the enclosing elements
    // skipChildren only affects the first step from record: with true the record's own descendants
    // keep their starts, while descendants of later siblings still move.
    bool descend = !skipChildren;
    for (;;) {
        if (descend && Rec(at).firstChild) {
            at = Rec(at).firstChild;
            Rec(at).start = Add(Rec(at).start, delta);
            ++inside;
            continue;
        }
        descend = true;
        // Climbing to a parent with inside == 0 means that parent encloses the change, so its
        // length grows; with inside > 0 the walk is just leaving a subtree it entered. Example:
        // for C under P under root with no later siblings, only P's and the root's lengths change.
        while (Rec(at).nextSibling == 0) {
            if (at == 0) {
                return;
            }
            at = Rec(at).parent;
            if (inside > 0) {
                --inside;
            } else {
                Rec(at).length = Add(Rec(at).length, delta);
            }
            if (at == 0) {
                return;
            }
        }
        // The next sibling lies wholly behind the change, so its start moves; its children are
        // shifted on the next pass.
        at = Rec(at).nextSibling;
        Rec(at).start = Add(Rec(at).start, delta);
    }
}

void CXmlDocument::ShiftAfterNode(std::uint32_t parent, std::uint32_t record, std::int64_t delta) {
    // The node sits right after element record, so everything after that element moves but not its
    // own subtree.
    if (record) {
        ShiftFollowing(record, delta, true);
    } else if (const std::uint32_t first = Rec(parent).firstChild) {
        Rec(first).start = Add(Rec(first).start, delta);
        ShiftFollowing(first, delta, false);
    } else {
        Rec(parent).length = Add(Rec(parent).length, delta);
        ShiftFollowing(parent, delta, true);
    }
}

// Links record after sibling after, or as first child when after is 0; the record's own firstChild
// is left as it is.
void CXmlDocument::LinkElement(std::uint32_t parent, std::uint32_t after, std::uint32_t record) {
    XmlElement& element = Rec(record);
    element.parent = parent;
    if (after) {
        element.flags &= ~kElementFirstChild;
        element.nextSibling = Rec(after).nextSibling;
        // When record becomes the last child, following wraps to the first child, whose
        // prevSibling must name the new last child.
        const std::uint32_t following = element.nextSibling ? element.nextSibling : Rec(parent).firstChild;
        Rec(following).prevSibling = record;
        Rec(after).nextSibling = record;
        element.prevSibling = after;
        return;
    }
    element.flags |= kElementFirstChild;
    if (const std::uint32_t first = Rec(parent).firstChild) {
        element.nextSibling = first;
        element.prevSibling = Rec(first).prevSibling;
        Rec(first).prevSibling = record;
        Rec(first).flags &= ~kElementFirstChild;
    } else {
        // Only child: its prevSibling points at itself, because it is also the last child.
        element.nextSibling = 0;
        element.prevSibling = record;
    }
    Rec(parent).firstChild = record;
}

// Returns the previous sibling, or 0 when record was the first child; the record's text is not
// touched.
std::uint32_t CXmlDocument::UnlinkElement(std::uint32_t record) {
    XmlElement& element = Rec(record);
    XmlElement& parent = Rec(element.parent);
    std::uint32_t previous = 0;
    if (parent.firstChild == record) {
        // The next sibling becomes first and takes over the last-child link and the first-child
        // flag; removing an only child leaves firstChild 0.
        parent.firstChild = element.nextSibling;
        if (element.nextSibling) {
            Rec(element.nextSibling).prevSibling = element.prevSibling;
            Rec(element.nextSibling).flags |= kElementFirstChild;
        }
    } else {
        previous = element.prevSibling;
        Rec(previous).nextSibling = element.nextSibling;
        // Removing the last child makes previous the new last, so the first child's prevSibling
        // moves to it.
        const std::uint32_t following = element.nextSibling ? element.nextSibling : parent.firstChild;
        Rec(following).prevSibling = previous;
    }
    ReleaseSubtree(record);
    return previous;
}

// Marks record and every descendant freed in a depth-first walk without recursion; links and
// m_used stay as they are.
void CXmlDocument::ReleaseSubtree(std::uint32_t record) {
    Rec(record).flags |= kElementFreed;
    for (std::uint32_t at = Rec(record).firstChild; at;) {
        Rec(at).flags |= kElementFreed;
        if (Rec(at).firstChild) {
            at = Rec(at).firstChild;
            continue;
        }
        // Climbs until a later sibling exists, stopping at record so the subtree root's own
        // siblings are not freed.
        while (at != record && Rec(at).nextSibling == 0) {
            at = Rec(at).parent;
        }
        if (at == record) {
            break;
        }
        at = Rec(at).nextSibling;
    }
}

// Splices the request's markup in under the parent, after (or before) the reference sibling or the
// anchor node; on return the request holds where the new markup starts and delta the size change.
bool CXmlDocument::InsertMarkup(std::uint32_t parent, std::uint32_t& after, InsertRequest& request,
                                std::int64_t& delta) {
    const std::uint32_t flags = request.flags;
    // A nonzero length means the request carries the node cursor's range, and placement goes by
    // that node rather than by after.
    const bool anchored = request.length != 0;
    const XmlElement& p = Rec(parent);
    // tagOnly: the parent is nothing but a start tag, "<a/>" or an unended "<a>", so adding
    // content must also create an end tag; contentLess: start and end tag with nothing between.
    const bool tagOnly = parent != 0 && p.length == p.StartTagLength();
    const bool contentLess = parent != 0 && p.ContentLength() == 0;
    const bool lineBreaks = !(flags & kAddNoLineBreaks);

    // After the anchor node or reference sibling (at their start with kAddBefore), else inside the
    // parent: at its content start for replace or before, otherwise right before its end tag.
    std::size_t x = 0;
    if (anchored) {
        x = std::size_t(request.offset) + ((flags & kAddBefore) ? 0 : request.length);
    } else if (after) {
        x = std::size_t(Rec(after).start) + ((flags & kAddBefore) ? 0 : Rec(after).length);
    } else if (tagOnly) {
        x = p.Has(kElementUnended) ? p.End() : p.End() - 1;
    } else if (flags & (kAddReplaceContent | kAddBefore)) {
        x = p.ContentStart();
    } else {
        x = p.End() - p.EndTagLength();
    }
    if (x > m_text.size()) {
        return false;
    }
    // Unless line breaks are off or content is replaced, the point moves to afterSpace when
    // WhitespaceRunsToTag reports a run there.
    std::size_t afterSpace = 0;
    if (!(flags & (kAddNoLineBreaks | kAddReplaceContent)) && !tagOnly &&
        WhitespaceRunsToTag(m_text, x, afterSpace)) {
        x = afterSpace;
    }

    std::string markup = std::move(request.markup);
    // request.length reports the markup size without the CRLF appended below.
    request.length = static_cast<std::uint32_t>(markup.size());
    if (lineBreaks) {
        markup += "\r\n";
    }
    std::size_t at = x;
    std::size_t replaced = 0;
    std::size_t markupStart = 0;
    std::string name;
    // Turns "<a/>" into "<a>" CRLF markup "</a>": the '/' is replaced and the old '>' closes the
    // new end tag; for an unended "<a>" nothing is removed and the text goes in before its '>'.
    // Example: adding "<b/>" to "<a/>" inserts ">\r\n<b/>\r\n</a" (12 bytes) for 1, delta 11,
    // markup starting 3 bytes in.
    if (tagOnly) {
        name = GetElementName(parent);
        const bool unended = p.Has(kElementUnended);
        at = unended ? p.End() - 1 : p.End() - 2;
        replaced = unended ? 0 : 1;
        // "</name>" is name + 3 bytes and must fit kMaxEndTagLength; the byte at the splice point
        // must be the expected '/' or '>'.
        if (name.size() + 3 > kMaxEndTagLength || p.End() > m_text.size() ||
            m_text[at] != (unended ? '>' : '/')) {
            return false;
        }
        std::string wrapped = lineBreaks ? ">\r\n" : ">";
        markupStart = wrapped.size();
        markup = Concat({wrapped, markup, "</", name});
    } else if (flags & kAddReplaceContent) {
        at = p.ContentStart();
        replaced = p.ContentLength();
    } else if (contentLess) {
        at = p.ContentStart();
        if (lineBreaks) {
            markup.insert(0, "\r\n");
            markupStart = 2;
        }
    }
    if (!FitsDocument(markup.size(), replaced) || at + replaced > m_text.size()) {
        return false;
    }

    // Turns after into the record the new element follows: the previous sibling (0 for a first
    // child) when inserting before it, or the last child (first child's prevSibling) when
    // appending at the parent's end. Anchored requests keep after as given.
    if (!anchored) {
        if (after && (flags & kAddBefore)) {
            after = Rec(after).Has(kElementFirstChild) ? 0 : Rec(after).prevSibling;
        } else if (!after && !(flags & kAddBefore) && p.firstChild) {
            after = Rec(p.firstChild).prevSibling;
        }
    }
    ReplaceDocumentText(at, replaced, markup);
    // The parent gained an end tag: an unended one is now closed, while "<a/>" lost its '/',
    // making its start tag one byte shorter.
    if (tagOnly) {
        XmlElement& element = Rec(parent);
        if (element.Has(kElementUnended)) {
            element.flags &= ~kElementUnended;
        } else {
            element.SetStartTagLength(element.StartTagLength() - 1);
        }
        element.SetEndTagLength(static_cast<std::uint32_t>(name.size() + 3));
    }
    // The offset points past any '>' and CRLF inserted before the markup; delta counts every
    // inserted byte, line breaks and end tag included, minus the replaced ones.
    request.offset = static_cast<std::uint32_t>(at + markupStart);
    delta = static_cast<std::int64_t>(markup.size()) - static_cast<std::int64_t>(replaced);
    return true;
}

bool CXmlDocument::AddElement(const char* name, const char* data, int flags) {
    return AddElementAt(name, data, flags);
}

bool CXmlDocument::SetAttribute(const char* name, const char* value, int flags) {
    return SetAttributeAt(m_current, name, value, flags);
}

bool CXmlDocument::AddElementAt(const char* name, const char* data, int flags) {
    const std::string_view text = data ? std::string_view(data) : std::string_view();
    return AddElementData(name, text, !text.empty(), flags);
}

bool CXmlDocument::AddElementAt(const char* name, int data, int flags) {
    return AddElementData(name, IntToText(data), true, flags);
}

bool CXmlDocument::AddPlace(int flags, std::uint32_t& parent, std::uint32_t& after,
                            InsertRequest& request) const {
    if (flags & kAddChildLevel) {
        if (!IsCurrentElement()) {
            return false;
        }
        parent = m_current;
        after = m_child;
        return true;
    }
    parent = m_parent;
    after = m_current;
    // A nonzero node length means the cursor rests on a node after the current element, so the
    // insert is anchored to that node.
    if (m_nodeLength != 0) {
        request.offset = m_nodeOffset;
        request.length = m_nodeLength;
    }
    return true;
}

void CXmlDocument::PositionAdded(int flags, std::uint32_t parent, std::uint32_t added) {
    if (flags & kAddChildLevel) {
        SetPositions(m_parent, m_current, added);
    } else {
        SetPositions(parent, added, 0);
    }
}

// Example: name "id" with data "7" gives "<id>7</id>" with start tag 4, end tag 5, length 10;
// without data "<id/>" has start tag 5 and length 5.
bool CXmlDocument::AddElementData(const char* name, std::string_view data, bool hasData, int flags) {
    if (!name || !*name) {
        return false;
    }
    std::uint32_t parent = 0;
    std::uint32_t after = 0;
    InsertRequest request;
    if (!AddPlace(flags, parent, after, request)) {
        return false;
    }
    if ((flags & kAddStartTagOnly) && hasData) {
        return false;
    }
    const std::size_t nameLength = std::strlen(name);
    std::size_t startTag = nameLength + 3;
    std::size_t endTag = 0;
    std::size_t length = 0;
    if (hasData) {
        const std::string content = (flags & kAddCdata) ? BuildCdataSection(data) : EscapeMarkup(data, flags);
        request.markup = Concat({"<", name, ">", content, "</", name, ">"});
        startTag = nameLength + 2;
        endTag = nameLength + 3;
        length = request.markup.size();
    } else if (flags & kAddStartTagOnly) {
        request.markup = Concat({"<", name, ">"});
        startTag = nameLength + 2;
    } else if (flags & kAddSpaceBeforeSlash) {
        request.markup = Concat({"<", name, " />"});
        startTag = nameLength + 4;
    } else {
        request.markup = Concat({"<", name, "/>"});
    }
    if (startTag > kMaxStartTagLength || endTag > kMaxEndTagLength) {
        return false;
    }
    if (!hasData) {
        length = startTag;
    }
    request.flags = static_cast<std::uint32_t>(flags);
    // The record is taken before the splice, so a full table fails with the text unchanged; a
    // failed splice leaves the record marked freed.
    const std::uint32_t record = NewRecord();
    std::int64_t delta = 0;
    if (record == 0) {
        return false;
    }
    if (!InsertMarkup(parent, after, request, delta)) {
        Rec(record).flags = kElementFreed;
        return false;
    }
    XmlElement& element = Rec(record);
    element.start = request.offset;
    element.length = static_cast<std::uint32_t>(length);
    element.SetTagLengths(static_cast<std::uint32_t>(startTag), static_cast<std::uint32_t>(endTag));
    if ((flags & kAddStartTagOnly) && !hasData) {
        element.flags |= kElementUnended;
    }
    // Linking comes first because ShiftFollowing walks from the new record's siblings and parent;
    // its own start is already final and it has no children.
    LinkElement(parent, after, record);
    ShiftFollowing(record, delta, false);
    PositionAdded(flags, parent, record);
    return true;
}

bool CXmlDocument::SetAttributeAt(std::uint32_t index, const char* name, const char* value, int flags) {
    return SetAttributeText(index, name, value ? std::string_view(value) : std::string_view(), flags);
}

bool CXmlDocument::SetAttributeAt(std::uint32_t index, const char* name, int value, int flags) {
    return SetAttributeText(index, name, IntToText(value), flags);
}

bool CXmlDocument::SetAttributeText(std::uint32_t index, const char* name, std::string_view value,
                                    int flags) {
    std::size_t tagStart = 0;
    std::size_t tagEnd = 0;
    if (!name || !*name || !TagRange(index, tagStart, tagEnd)) {
        return false;
    }
    // TagRange succeeded, so anything but a live element here is the current processing
    // instruction.
    const bool processingInstruction = !(index != 0 && m_nodeType == kNodeElement);
    AttributeSpan span;
    std::size_t appendAt = 0;
    const bool found = FindTagAttribute(index, name, 0, span, appendAt);
    // The value is escaped with quotes and always written in double quotes, whatever quoting the
    // old value had.
    const std::string valueText = Concat({"\"", EscapeMarkup(value, flags | kEscapeQuotes), "\""});
    std::size_t at = appendAt;
    std::size_t oldLength = 0;
    std::string replacement;
    // Missing: appended at appendAt with a leading space. Valueless: "=value" goes right after the
    // name. Quoted: start - 1 and length + 2 take in both quotes; an unterminated quote is
    // refused. Unquoted: the bare value is replaced, e.g. x=1 set to 22 swaps 1 byte for 4, delta
    // 3.
    if (!found) {
        replacement = Concat({" ", name, "=", valueText});
    } else if (span.valueless) {
        at = span.end;
        replacement = Concat({"=", valueText});
    } else if (span.quoted) {
        if (!span.closed) {
            return false;
        }
        at = span.start - 1;
        oldLength = span.end - span.start + 2;
        replacement = valueText;
    } else {
        at = span.start;
        oldLength = span.end - span.start;
        replacement = valueText;
    }
    const std::int64_t delta =
        static_cast<std::int64_t>(replacement.size()) - static_cast<std::int64_t>(oldLength);
    if (!FitsDocument(replacement.size(), oldLength)) {
        return false;
    }
    // The processing instruction lies after the current element, so records after it move and the
    // cursor length follows the edit.
    if (processingInstruction) {
        ReplaceDocumentText(at, oldLength, replacement);
        ShiftAfterNode(m_parent, m_current, delta);
        m_nodeLength = Add(m_nodeLength, delta);
        return true;
    }
    XmlElement& element = Rec(index);
    // Checked before the splice so a too-long start tag leaves the text unchanged.
    if (static_cast<std::int64_t>(element.StartTagLength()) + delta > kMaxStartTagLength) {
        return false;
    }
    ReplaceDocumentText(at, oldLength, replacement);
    element.SetStartTagLength(Add(element.StartTagLength(), delta));
    element.length = Add(element.length, delta);
    // Children sit behind the start tag and move too; the element's own start stays.
    ShiftFollowing(index, delta, false);
    return true;
}

// Text and whitespace are escaped, declaration text is used as is; fails for CDATA holding "]]>"
// and for lone end tags, and other types give empty markup with success.
bool CXmlDocument::BuildNodeMarkup(int nodeType, std::string_view text, std::string& markup) {
    switch (nodeType) {
    case kNodeElement:
        markup = Concat({"<", text, "/>"});
        return true;
    case kNodeText:
    case kNodeWhitespace:
        markup = EscapeMarkup(text, 0);
        return true;
    case kNodeCdata:
        if (text.find("]]>") != std::string_view::npos) {
            return false;
        }
        markup = Concat({"<![CDATA[", text, "]]>"});
        return true;
    case kNodeProcessingInstruction:
        markup = Concat({"<?", text, "?>"});
        return true;
    case kNodeComment:
        markup = Concat({"<!--", text, "-->"});
        return true;
    case kNodeDeclaration:
        markup = text;
        return true;
    case kNodeLoneEndTag:
        return false;
    default:
        markup.clear();
        return true;
    }
}

// True when the markup scans as exactly one node of the type, so that the table stays true to the text.
bool CXmlDocument::IsSingleNode(std::string_view markup, int nodeType) const {
    CXmlScanner scanner(markup, m_flags);
    XmlToken token;
    scanner.ScanNode(token);
    // An empty scan passes only empty markup; otherwise one token must cover all of it, so
    // "<a/><b/>" fails.
    if (token.type == kTokenEnd) {
        return markup.empty();
    }
    if (token.length != markup.size()) {
        return false;
    }
    switch (nodeType) {
    case kNodeElement:
        // Element nodes must be self-closing, since AddNodeAfter records them with no end tag.
        return token.type == kTokenStartTag && (token.flags & kTokenEmptyElement);
    case kNodeText:
    case kNodeWhitespace:
        return token.type == kTokenText || token.type == kTokenWhitespace;
    // The remaining types compare token type and node type values directly.
    default:
        return token.type == nodeType;
    }
}

bool CXmlDocument::SetDataAt(std::uint32_t index, const char* text, int flags) {
    return SetDataText(index, text ? std::string_view(text) : std::string_view(), flags);
}

bool CXmlDocument::SetDataAt(std::uint32_t index, int value, int flags) {
    return SetDataText(index, IntToText(value), flags);
}

bool CXmlDocument::SetDataText(std::uint32_t index, std::string_view text, int flags) {
    // Cursor on a non-element node: its markup is rebuilt for the same type and must still scan as
    // one node.
    if (index == m_current && m_nodeLength != 0) {
        std::string markup;
        if (!BuildNodeMarkup(m_nodeType, text, markup) || !IsSingleNode(markup, m_nodeType) ||
            !FitsDocument(markup.size(), m_nodeLength)) {
            return false;
        }
        const std::int64_t delta = static_cast<std::int64_t>(markup.size()) - m_nodeLength;
        ReplaceDocumentText(m_nodeOffset, m_nodeLength, markup);
        ShiftAfterNode(m_parent, index, delta);
        m_nodeLength = static_cast<std::uint32_t>(markup.size());
        return true;
    }
    // Only live elements without child element records qualify; index 0, the root, is refused.
    if (index == 0 || !IsLive(index) || Rec(index).firstChild != 0) {
        return false;
    }
    InsertRequest request;
    request.flags = kAddReplaceContent | kAddNoLineBreaks;
    request.markup = (flags & kAddCdata) ? BuildCdataSection(text) : EscapeMarkup(text, flags);
    std::uint32_t after = 0;
    std::int64_t delta = 0;
    if (!InsertMarkup(index, after, request, delta)) {
        return false;
    }
    // ShiftFollowing adjusts enclosing elements only, so the element's own length grows here.
    ShiftFollowing(index, delta, false);
    Rec(index).length = Add(Rec(index).length, delta);
    return true;
}

bool CXmlDocument::AddNodeAfter(int nodeType, const char* text, int flags) {
    std::string markup;
    if (!BuildNodeMarkup(nodeType, text ? text : "", markup) || markup.empty() ||
        !IsSingleNode(markup, nodeType)) {
        return false;
    }
    if (nodeType != kNodeProcessingInstruction && nodeType != kNodeComment && nodeType != kNodeDeclaration) {
        flags |= kAddNoLineBreaks;
    }
    std::uint32_t parent = m_parent;
    std::uint32_t after = m_current;
    InsertRequest request;
    request.flags = static_cast<std::uint32_t>(flags);
    if (m_nodeLength != 0) {
        request.offset = m_nodeOffset;
        request.length = m_nodeLength;
    }
    const std::size_t markupLength = markup.size();
    request.markup = std::move(markup);
    std::uint32_t record = 0;
    // An element node is one self-closing tag, so its whole markup is the start tag and must fit
    // kMaxStartTagLength.
    if (nodeType == kNodeElement) {
        if (markupLength > kMaxStartTagLength || (record = NewRecord()) == 0) {
            return false;
        }
    }
    std::int64_t delta = 0;
    if (!InsertMarkup(parent, after, request, delta)) {
        if (record) {
            Rec(record).flags = kElementFreed;
        }
        return false;
    }
    if (record) {
        XmlElement& element = Rec(record);
        element.start = request.offset;
        element.length = static_cast<std::uint32_t>(markupLength);
        element.SetTagLengths(static_cast<std::uint32_t>(markupLength), 0);
        LinkElement(parent, after, record);
        ShiftAfterNode(parent, record, delta);
        SetPositions(parent, record, 0);
        return true;
    }
    // after is now the element the node follows (InsertMarkup may have changed it); the cursor
    // goes onto the new node, its length excluding the line break.
    ShiftAfterNode(parent, after, delta);
    SetPositions(parent, after, 0);
    m_nodeType = nodeType;
    m_nodeOffset = request.offset;
    m_nodeLength = request.length;
    return true;
}

// Removes the element's text plus any whitespace WhitespaceRunsToTag reports after it, then
// unlinks it; returns the previous sibling or 0.
std::uint32_t CXmlDocument::DeleteElementAt(std::uint32_t record) {
    const XmlElement& element = Rec(record);
    std::size_t end = std::min<std::size_t>(element.End(), m_text.size());
    std::size_t afterSpace = 0;
    if (WhitespaceRunsToTag(m_text, end, afterSpace)) {
        end = afterSpace;
    }
    const std::size_t start = std::min<std::size_t>(element.start, end);
    ReplaceDocumentText(start, end - start, {});
    // The shift must precede UnlinkElement, since the walk follows the record's own sibling and
    // parent links; skipChildren keeps it out of the removed subtree.
    ShiftFollowing(record, -static_cast<std::int64_t>(end - start), true);
    const std::uint32_t previous = UnlinkElement(record);
    PurgeMarks();
    return previous;
}

bool CXmlDocument::DeleteElement() {
    if (!IsCurrentElement()) {
        return false;
    }
    const std::uint32_t previous = DeleteElementAt(m_current);
    // Current becomes the previous sibling (0 when the deleted one was first), so NextChild from
    // it yields the element that followed.
    SetPositions(m_parent, previous, 0);
    return true;
}

bool CXmlDocument::DeleteChildElement() {
    if (m_child == 0 || !IsLive(m_child)) {
        return false;
    }
    const std::uint32_t previous = DeleteElementAt(m_child);
    SetPositions(m_parent, m_current, previous);
    return true;
}

bool CXmlDocument::RemoveCurrentNode() {
    if (m_current == 0 && m_nodeLength == 0) {
        return false;
    }
    return DeleteNodeAt();
}

bool CXmlDocument::DeleteNodeAt() {
    const std::uint32_t parent = m_parent;
    std::size_t start = m_nodeOffset;
    std::size_t length = m_nodeLength;
    std::uint32_t previous = m_current;
    if (m_nodeLength == 0) {
        if (!IsCurrentElement()) {
            return false;
        }
        start = Rec(m_current).start;
        length = Rec(m_current).length;
        // The element is unlinked first and previous anchors the shift; unlike DeleteElementAt,
        // whitespace after it stays.
        previous = UnlinkElement(m_current);
        PurgeMarks();
    }
    if (start + length > m_text.size()) {
        return false;
    }
    // The node before the removed range, scanned from the element before it.
    const std::size_t scanFrom = previous ? Rec(previous).End() : (parent ? Rec(parent).ContentStart() : 0);
    // Scans from the end of the previous element (or the parent's content start, or 0 at top
    // level) up to the removed range, keeping the last token that is not a start tag.
    CXmlScanner scanner(Slice(0, start), m_flags, scanFrom);
    XmlToken token;
    XmlToken before;
    for (scanner.ScanNode(token); token.type != kTokenEnd; scanner.ScanNode(token)) {
        if (token.type != kTokenStartTag) {
            before = token;
        }
    }
    ReplaceDocumentText(start, length, {});
    ShiftAfterNode(parent, previous, -static_cast<std::int64_t>(length));
    SetPositions(parent, previous, 0);
    // If the range began right at the previous element's end, the cursor stays on that element;
    // otherwise it moves onto the last scanned node, end tags becoming kNodeLoneEndTag and error
    // tokens kNodeError.
    if (!(previous && Rec(previous).End() == start) && before.type != kTokenEnd) {
        m_nodeType = before.type == kTokenEndTag  ? kNodeLoneEndTag
                     : before.type == kTokenError ? kNodeError
                                                  : before.type;
        m_nodeOffset = static_cast<std::uint32_t>(before.start);
        m_nodeLength = static_cast<std::uint32_t>(before.length);
    }
    return true;
}

// Parses markup into a new temporary record; returns it (0 when the table is full) and the first element.
std::uint32_t CXmlDocument::ParseMarkup(std::string_view markup, std::uint32_t& first) {
    first = 0;
    // Taken first, so every record parsed under it has a higher index; parsed starts are relative
    // to markup.
    const std::uint32_t temporary = NewRecord();
    if (temporary != 0) {
        CXmlScanner scanner(markup, m_flags);
        first = ParseElements(temporary, scanner);
    }
    return temporary;
}

// Moves the records parsed under the temporary record to document offsets and releases it.
void CXmlDocument::MoveParsedRecords(std::uint32_t temporary, std::int64_t shift) {
    // Every record from temporary + 1 to m_used came from the parse, so one loop moves them all.
    for (std::uint32_t r = temporary + 1; r < m_used; ++r) {
        Rec(r).start = Add(Rec(r).start, shift);
    }
    // Clearing firstChild keeps the parsed records, now linked elsewhere, out of reach through the
    // freed record.
    Rec(temporary).firstChild = 0;
    Rec(temporary).flags |= kElementFreed;
}

bool CXmlDocument::AddMarkup(const char* markup, int flags) {
    const std::string_view text = markup ? std::string_view(markup) : std::string_view();
    std::uint32_t parent = 0;
    std::uint32_t after = 0;
    InsertRequest request;
    if (!AddPlace(flags, parent, after, request)) {
        return false;
    }
    std::uint32_t first = 0;
    const std::uint32_t temporary = ParseMarkup(text, first);
    if (temporary == 0) {
        return false;
    }
    // clean: at least one element and no parse error; the result also needs exactly one top-level
    // element.
    const bool clean = first != 0 && !Rec(temporary).Has(kElementParseError);
    const bool result = clean && Rec(first).nextSibling == 0;
    std::size_t base = 0;
    request.markup = text;
    // Clean markup is cut from the first element's start to the last top-level element's end, the
    // first's prevSibling. Example: "  <a/><b/> " inserts "<a/><b/>" with base 2 and returns false
    // for two elements.
    if (clean) {
        base = Rec(first).start;
        request.markup = text.substr(base, Rec(Rec(first).prevSibling).End() - base);
    } else {
        flags |= kAddNoLineBreaks;
    }
    request.flags = static_cast<std::uint32_t>(flags);
    std::int64_t delta = 0;
    if (!InsertMarkup(parent, after, request, delta)) {
        // Frees the temporary record and everything parsed under it; the text is unchanged.
        ReleaseSubtree(temporary);
        return false;
    }
    std::uint32_t top = Rec(temporary).firstChild;
    // Subtracting base and adding the splice offset turns markup-relative starts into document
    // offsets.
    MoveParsedRecords(temporary, static_cast<std::int64_t>(request.offset) - static_cast<std::int64_t>(base));
    std::uint32_t last = after;
    // Top-level parsed elements are linked in order, each after the one before.
    while (top) {
        const std::uint32_t next = Rec(top).nextSibling;
        LinkElement(parent, last, top);
        last = top;
        top = next;
    }
    // Shifting from the last linked element leaves the new records unmoved; with no element the
    // node-relative shift applies.
    if (first) {
        ShiftFollowing(last, delta, true);
    } else {
        ShiftAfterNode(parent, after, delta);
    }
    PositionAdded(flags, parent, first);
    return result;
}

bool CXmlDocument::ReplaceContentMarkup(const char* markup) {
    if (!IsCurrentElement()) {
        return false;
    }
    const std::string_view text = markup ? std::string_view(markup) : std::string_view();
    const std::uint32_t element = m_current;
    std::uint32_t first = 0;
    const std::uint32_t temporary = ParseMarkup(text, first);
    if (temporary == 0) {
        return false;
    }
    // A parse error only affects the result; the content is replaced all the same.
    const bool result = !Rec(temporary).Has(kElementParseError);
    InsertRequest request;
    request.flags = kAddReplaceContent | kAddNoLineBreaks;
    request.markup = text;
    std::uint32_t after = 0;
    std::int64_t delta = 0;
    if (!InsertMarkup(element, after, request, delta)) {
        ReleaseSubtree(temporary);
        return false;
    }
    // Old children are freed only after the splice succeeded.
    const bool hadChildren = Rec(element).firstChild != 0;
    for (std::uint32_t child = Rec(element).firstChild; child;) {
        const std::uint32_t next = Rec(child).nextSibling;
        ReleaseSubtree(child);
        child = next;
    }
    const std::uint32_t children = Rec(temporary).firstChild;
    // The parsed chain, circular last-child link included, is kept as it is; only the parent link
    // changes.
    for (std::uint32_t child = children; child; child = Rec(child).nextSibling) {
        Rec(child).parent = element;
    }
    MoveParsedRecords(temporary, request.offset);
    Rec(element).firstChild = children;
    if (hadChildren) {
        PurgeMarks();
    }
    // skipChildren keeps the freshly placed children from moving twice; the element's own length
    // grows separately.
    ShiftFollowing(element, delta, true);
    Rec(element).length = Add(Rec(element).length, delta);
    SetPositions(m_parent, element, 0);
    return result;
}
