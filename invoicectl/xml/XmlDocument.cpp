/*
 * Parses the document text into a flat table of element records linked as a tree; text and
 * whitespace get no records. Record 0 stands for the document, and a record number of 0 means
 * none. ParseDocument resets the table, then ParseElements appends one record for each start tag
 * the scanner meets. Badly nested or unclosed elements become unended: they keep only their start
 * tag, and their children move up to their parent. m_result keeps the first error message, and
 * CheckWellFormed judges the result by the document record's error flag and its single root.
 */
#include "xml/XmlDocument.h"

#include "xml/XmlScanner.h"
#include "xml/XmlText.h"

#include <climits>
#include <cstring>

using namespace xml;

namespace {

struct OpenElement {
    std::uint32_t record;
    std::size_t nameStart;
    std::size_t nameLength;
};

} // namespace

CXmlDocument::CXmlDocument() {
    // Empty text parses to the "Empty document" message, so a new document is not well-formed
    // until text is set.
    ParseDocument();
}

CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::SetDocumentText(const char* text) {
    return SetDocumentText(std::string_view(text ? text : ""));
}

bool CXmlDocument::SetDocumentText(std::string_view text) {
    m_text.assign(text);
    m_result.clear();
    return ParseDocument();
}

bool CXmlDocument::CheckWellFormed() const {
    // Zero capacity means not even the document record exists. Otherwise well-formed requires no
    // error flag on the document record and exactly one root element.
    if (m_table.Capacity() == 0) {
        return false;
    }
    const XmlElement& document = Rec(0);
    return !document.Has(kElementParseError) && document.firstChild != 0 &&
           Rec(document.firstChild).nextSibling == 0;
}

std::uint32_t CXmlDocument::NewRecord() {
    // If growth fails, the capacity still equals the count used and 0 is returned. 0 can mean
    // failure because it is the document record and is never handed out as a new element.
    if (m_used == m_table.Capacity()) {
        m_table.Grow(0, m_used);
    }
    if (m_used == m_table.Capacity()) {
        return 0;
    }
    const std::uint32_t record = m_used++;
    Rec(record) = XmlElement{};
    return record;
}

void CXmlDocument::MarkParseError(std::uint32_t record, const std::string& message) {
    Rec(record).flags |= kElementParseError;
    // Only the first message is kept; later errors still set the flag.
    if (m_result.empty()) {
        m_result = message;
    }
}

void CXmlDocument::LinkLastChild(std::uint32_t parent, std::uint32_t record) {
    XmlElement& element = Rec(record);
    XmlElement& receiver = Rec(parent);
    element.parent = parent;
    element.nextSibling = 0;
    element.firstChild = 0;
    // The first child's prevSibling points at the last child, so appending needs no walk. After
    // appending A then B, A.prevSibling is B and B.prevSibling is A; a lone child points at
    // itself.
    if (receiver.firstChild == 0) {
        receiver.firstChild = record;
        element.flags |= kElementFirstChild;
        element.prevSibling = record;
        return;
    }
    XmlElement& first = Rec(receiver.firstChild);
    const std::uint32_t last = first.prevSibling;
    Rec(last).nextSibling = record;
    element.prevSibling = last;
    element.flags &= ~kElementFirstChild;
    first.prevSibling = record;
}

// The element keeps only its start tag; its children follow it as its parent's children.
void CXmlDocument::MakeUnended(std::uint32_t record) {
    XmlElement& element = Rec(record);
    element.SetEndTagLength(0);
    element.flags |= kElementUnended;
    element.length = element.StartTagLength();
    // The children are spliced in right after the element as its siblings, which relies on it
    // being its parent's last child, as the innermost open element is. For <a><b><c/></a>, a's
    // children become b then c.
    const std::uint32_t moved = element.firstChild;
    if (moved == 0) {
        return;
    }
    element.firstChild = 0;
    const std::uint32_t parent = element.parent;
    std::uint32_t lastMoved = moved;
    for (std::uint32_t c = moved; c; c = Rec(c).nextSibling) {
        Rec(c).parent = parent;
        lastMoved = c;
    }
    Rec(moved).flags &= ~kElementFirstChild;
    element.nextSibling = moved;
    Rec(moved).prevSibling = record;
    // The parent's first child then points back at the new last child, keeping the back link that
    // LinkLastChild relies on.
    Rec(Rec(parent).firstChild).prevSibling = lastMoved;
}

std::uint32_t CXmlDocument::ParseElements(std::uint32_t parent, CXmlScanner& scanner) {
    m_result.clear();
    scanner.SetPosition(0);
    const std::string_view text = scanner.Text();
    std::vector<OpenElement> open;
    open.reserve(32);
    std::uint32_t receiver = parent;
    std::uint32_t first = 0;
    XmlToken token;

    // Closes every open element above level k; endTag is the end tag that closes level k, if any.
    auto closeAbove = [&](std::size_t k, const XmlToken* endTag, std::string_view endName) {
        // Every element closed here was never properly ended, so the parent record gets the error
        // flag. The message names the first one closed, which is the innermost.
        if (k < open.size()) {
            Rec(parent).flags |= kElementParseError;
        }
        while (open.size() > k) {
            const OpenElement& inner = open.back();
            MakeUnended(inner.record);
            if (m_result.empty()) {
                const std::string name(text.substr(inner.nameStart, inner.nameLength));
                const std::string start = IntToText(Rec(inner.record).start);
                if (endTag) {
                    // The end tag's offset is reported as its start plus one; the start tag's
                    // offset is reported as stored.
                    m_result = "End tag '" + std::string(endName) + "' at offset " +
                               IntToText(static_cast<long long>(endTag->start + 1)) +
                               " does not match start tag '" + name + "' at offset " + start;
                } else {
                    m_result = "Element '" + name + "' at offset " + start + " not ended";
                }
            }
            open.pop_back();
        }
    };

    for (;;) {
        scanner.SkipCharacterData(); // text and whitespace make no records
        // Tries the end tag of the innermost open element first; anything else goes through the
        // general scanner.
        if (open.empty() || !scanner.ScanEndTagOf(open.back().nameStart, open.back().nameLength, token)) {
            scanner.ScanNode(token);
        }
        if (token.type == kTokenEnd) {
            break;
        }
        if (token.type == kTokenStartTag) {
            // An over-long start tag gets no record, so its content attaches to the enclosing
            // element.
            if (token.length > kMaxStartTagLength) {
                MarkParseError(parent, "Element tag at offset " +
                                           IntToText(static_cast<long long>(token.start)) + " too long");
                continue;
            }
            const std::uint32_t record = NewRecord();
            if (record == 0) {
                MarkParseError(parent, "Too many elements");
                break;
            }
            LinkLastChild(receiver, record);
            XmlElement& element = Rec(record);
            element.start = static_cast<std::uint32_t>(token.start);
            element.length = static_cast<std::uint32_t>(token.length);
            element.SetTagLengths(static_cast<std::uint32_t>(token.length), 0);
            // An empty-element tag is linked but never pushed, so it takes no children.
            if (!(token.flags & kTokenEmptyElement)) {
                open.push_back({record, token.nameStart, token.nameLength});
                receiver = record;
            }
            if (first == 0) {
                first = record;
            }
        } else if (token.type == kTokenEndTag) {
            const std::string_view name = scanner.Word();
            if (token.length > kMaxEndTagLength) {
                MarkParseError(parent, "Element end tag at offset " +
                                           IntToText(static_cast<long long>(token.start)) + " too long");
                continue;
            }
            // Open elements are searched from the innermost outward. An end tag that matches none
            // is reported and ignored.
            std::size_t match = open.size();
            while (match > 0) {
                const OpenElement& candidate = open[match - 1];
                if (scanner.MatchName(text.substr(candidate.nameStart, candidate.nameLength))) {
                    break;
                }
                --match;
            }
            if (match == 0) {
                MarkParseError(parent, "No start tag for end tag '" + std::string(name) + "' at offset " +
                                           IntToText(static_cast<long long>(token.start)));
                continue;
            }
            const std::uint32_t matched = open[match - 1].record;
            XmlElement& element = Rec(matched);
            element.length = static_cast<std::uint32_t>(token.End() - element.start);
            element.SetEndTagLength(static_cast<std::uint32_t>(token.length));
            // When the end tag matches an outer element, every element opened inside that one
            // becomes unended.
            if (match < open.size()) {
                closeAbove(match, &token, name);
            }
            open.pop_back();
            receiver = open.empty() ? parent : open.back().record;
        } else if (token.type == kTokenError) {
            MarkParseError(parent, token.message);
        }
    }
    // Anything still open at the end of the text is made unended with a "not ended" message.
    closeAbove(0, nullptr, {});
    return first;
}

bool CXmlDocument::ParseDocument() {
    // A message left from before parsing is kept and put in front of any new one.
    std::string previous = std::move(m_result);
    m_result.clear();
    ResetAllPositions();
    m_marks.Clear();
    m_tagAttributes.Forget();
    m_used = 1;
    // Starts with room for one record per 64 bytes of text plus 8, so 6400 bytes give 108 records;
    // NewRecord grows the table further when needed.
    m_table.Grow(static_cast<std::uint32_t>(std::min<std::size_t>(m_text.size() / 64 + 8, UINT32_MAX)),
                 m_used);
    Rec(0) = XmlElement{};
    // Text over the limit is never scanned; the error flag on the document record makes it not
    // well-formed.
    if (m_text.size() > kMaxDocumentLength) {
        MarkParseError(0, "Document too large");
    } else if (!m_text.empty()) {
        CXmlScanner scanner(m_text, m_flags);
        const std::uint32_t root = ParseElements(0, scanner);
        Rec(0).length = static_cast<std::uint32_t>(m_text.size());
        // The first record created is the root. A second top-level element is reported here, and
        // CheckWellFormed also fails on it.
        if (root == 0) {
            m_result = "No root element";
        } else {
            Rec(0).firstChild = root;
            if (Rec(root).nextSibling) {
                m_result = "Root element has sibling";
            }
        }
    } else {
        m_result = "Empty document";
    }
    ResetAllPositions();
    if (!previous.empty()) {
        m_result = m_result.empty() ? previous : previous + " " + m_result;
    }
    return CheckWellFormed();
}

void CXmlDocument::CopyFrom(const CXmlDocument& other) {
    if (&other == this) {
        return;
    }
    m_parent = other.m_parent;
    m_current = other.m_current;
    m_child = other.m_child;
    m_used = other.m_used;
    m_nodeType = other.m_nodeType;
    m_nodeOffset = other.m_nodeOffset;
    m_nodeLength = other.m_nodeLength;
    m_text = other.m_text;
    m_result = other.m_result;
    m_flags = other.m_flags;
    // Only the first m_used records are copied.
    m_table.CopyFrom(other.m_table, other.m_used);
    m_marks.CopyFrom(other.m_marks);
    // The tag attribute cache is cleared instead of being copied.
    m_tagAttributes.Forget();
}
