/*
 * Tokenises XML text held in a string_view, starting from a given offset. ScanNode reads one node
 * at m_position, classifies it (text, whitespace, start or end tag, comment, processing
 * instruction, CDATA, doctype or error) and moves m_position past it. An error token carries a
 * message and leaves the position where scanning can go on, or at the end. NextWord, FindAttribute
 * and ListQuotedAttributes work inside a single tag, so callers bound the view at that tag's end.
 * Byte-by-byte searches depend on the class table below, and CharLength steps over double-byte
 * characters where a trail byte could be mistaken for a delimiter.
 */
#include "xml/XmlScanner.h"

#include "xml/XmlText.h"

#include <array>
#include <cstring>

namespace xml {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Byte classes of the scans: kNameEnd ends a tag name, kWordEnd a word of NextWord. Apart from "\" (a word
// end that NextWord meets only between whole characters), none of these bytes can be a GBK trail byte, so
// a byte-by-byte search finds them only as whole characters.
enum : unsigned char {
    kSpace = 1,
    kTagEnd = 2,
    kEquals = 4,
    kQuote = 8,
    kSlashOrQuestion = 16,
    kNameEnd = 32,
    kWordEnd = 64,
};

// Built at compile time; a byte can belong to several classes, for example a space ends both names
// and words.
constexpr auto kByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\r'}) {
        classes[static_cast<unsigned char>(c)] = kSpace | kNameEnd | kWordEnd;
    }
    classes['>'] = kTagEnd | kNameEnd | kWordEnd;
    classes['='] = kEquals | kWordEnd;
    classes['"'] = classes['\''] = kQuote | kWordEnd;
    classes['/'] = kSlashOrQuestion | kNameEnd | kWordEnd;
    classes['?'] = kSlashOrQuestion | kWordEnd;
    for (const char c : {'<', '\\', '!', ';'}) {
        classes[static_cast<unsigned char>(c)] = kWordEnd;
    }
    return classes;
}();

unsigned char ClassOf(char c) {
    return kByteClasses[static_cast<unsigned char>(c)];
}

bool IsNameStart(unsigned char c) {
    // Accepts every byte from 'a' upward, so bytes of 0x80 and above can start a name.
    return (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x61;
}

std::size_t Find(std::string_view text, char c, std::size_t from) {
    return FindByte(text, c, from);
}

std::size_t SkipSpaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (ClassOf(text[pos]) & kSpace)) {
        ++pos;
    }
    return pos;
}

} // namespace

void CXmlScanner::Unterminated(XmlToken& token, const char* kind) {
    token.type = kTokenError;
    token.message =
        std::string(kind) + " at offset " + IntToText(static_cast<long long>(token.start)) + " unterminated";
    // Moving to the end makes the next ScanNode return kTokenEnd, and the token's length runs to
    // the end of the text.
    m_position = m_text.size();
}

inline std::size_t CXmlScanner::NameEnd(std::size_t from) const {
    // Stops at whitespace, ">" or "/", so "<a/>" gives the name "a".
    while (from < m_text.size() && !(ClassOf(m_text[from]) & kNameEnd)) {
        ++from;
    }
    return from;
}

// First ">" at or after from that completes the terminator and lies beyond it from the token start.
// The terminators' bytes cannot be GBK trail bytes, so a byte search sees only whole characters.
std::size_t CXmlScanner::FindTerminator(std::size_t from, std::size_t start,
                                        std::string_view terminator) const {
    const std::size_t before = terminator.size() - 1;
    for (std::size_t q = Find(m_text, '>', from); q != npos; q = Find(m_text, '>', q + 1)) {
        // The distance test keeps the closing sequence from overlapping the opening: "<!-->" has
        // its ">" at distance 4, which is not more than 3, so it is rejected, while "<!---->" ends
        // at distance 6.
        if (q - start > terminator.size() && m_text.compare(q - before, before, terminator, 0, before) == 0) {
            return q;
        }
    }
    return npos;
}

std::size_t CXmlScanner::FindDeclarationEnd(std::size_t from) const {
    char quote = 0;
    // A ">" inside single or double quotes does not end the declaration, as in a quoted value
    // "a>b".
    for (std::size_t i = from; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return npos;
}

void CXmlScanner::ScanErrorRun(XmlToken& token, std::size_t p, const char* what) {
    token.type = kTokenError;
    token.message = std::string("Incorrect ") + what + " at offset " + IntToText(static_cast<long long>(p));
    // Resumes after the next ">" or at the next "<", whichever comes first; with neither, the
    // error becomes an unterminated tag.
    for (std::size_t i = p + 1; i < m_text.size(); ++i) {
        if (m_text[i] == '>') {
            m_position = i + 1;
            return;
        }
        if (m_text[i] == '<') {
            m_position = i;
            return;
        }
    }
    Unterminated(token, "tag");
}

void CXmlScanner::ScanStartTag(XmlToken& token, std::size_t p) {
    const std::size_t n = m_text.size();
    const std::size_t nameEnd = NameEnd(p + 1);
    token.type = kTokenStartTag;
    token.nameStart = p + 1;
    token.nameLength = nameEnd - (p + 1);
    std::size_t i = nameEnd;
    while (i < n) {
        // Only ">" and "=" stop this scan; an unquoted value is passed over by this same loop.
        while (i < n && !(ClassOf(m_text[i]) & (kTagEnd | kEquals))) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        if (m_text[i] == '>') {
            // The tag counts as empty when "/>" follows the name directly or follows whitespace or
            // a quote: "<a/>" and "<a b='1'/>" qualify, but in "<a b=c/>" the slash is part of the
            // value.
            if (m_text[i - 1] == '/') {
                const std::size_t slash = i - 1;
                const unsigned char before = static_cast<unsigned char>(m_text[slash - 1]);
                if (slash == nameEnd || (ClassOf(static_cast<char>(before)) & (kSpace | kQuote))) {
                    token.flags = kTokenEmptyElement;
                }
            }
            m_position = i + 1;
            return;
        }
        // An "=" that does not follow another one expects a value; a quoted value may hold ">".
        const bool expectsValue = m_text[i - 1] != '=';
        ++i;
        if (!expectsValue) {
            continue;
        }
        i = SkipSpaces(m_text, i);
        // Jumps over a quoted value so that a ">" inside it does not end the tag; a quote that is
        // never closed makes the tag unterminated.
        if (i < n && (ClassOf(m_text[i]) & kQuote)) {
            const std::size_t close = Find(m_text, m_text[i], i + 1);
            if (close == npos) {
                break;
            }
            i = close + 1;
        }
    }
    Unterminated(token, "Element tag");
}

void CXmlScanner::ScanCdata(XmlToken& token, std::size_t p) {
    token.type = kTokenCdata;
    // Steps whole characters: a "]" that is a GBK trail byte does not count towards "]]>".
    bool bracket1 = false; // previous character is "]"
    bool bracket2 = false; // the one before it is "]"
    // Starts at p + 3, just after "<![".
    for (std::size_t i = p + 3; i < m_text.size();) {
        const std::size_t len = CharLength(m_text, i);
        const char c = m_text[i];
        // The ">" must be a single-byte character preceded by two single-byte "]" characters.
        if (len == 1 && c == '>' && bracket1 && bracket2 && i - p > 3) {
            m_position = i + 1;
            return;
        }
        bracket2 = bracket1;
        bracket1 = len == 1 && c == ']';
        i += len;
    }
    Unterminated(token, "CDATA Section");
}

void CXmlScanner::ScanDoctype(XmlToken& token, std::size_t p) {
    token.type = kTokenDoctype;
    // Starts just after "<!D"; inside the doctype, comments and declarations are skipped whole, so
    // their ">" does not end it.
    std::size_t i = p + 3;
    while (i < m_text.size()) {
        const char c = m_text[i];
        if (c == '>') {
            m_position = i + 1;
            return;
        }
        if (c == '<' && i + 2 < m_text.size() && m_text[i + 1] == '!') {
            const char kind = m_text[i + 2];
            std::size_t end = npos;
            if (kind == '-') {
                end = FindTerminator(i + 1, i, "-->");
            } else if (kind == 'E' || kind == 'A' || kind == 'N') {
                end = FindDeclarationEnd(i + 2);
            } else {
                ++i;
                continue;
            }
            if (end == npos) {
                break;
            }
            i = end + 1;
            continue;
        }
        ++i;
    }
    Unterminated(token, "Doctype");
}

void CXmlScanner::ScanNode(XmlToken& token) {
    const std::size_t n = m_text.size();
    const std::size_t p = m_position;
    // Resets every field, so no value from a previous token survives on any path.
    token.start = p;
    token.flags = 0;
    token.type = kTokenError;
    token.nameStart = token.nameLength = 0;
    token.message.clear();
    if (p >= n) {
        token.start = n;
        token.length = 0;
        token.type = kTokenEnd;
        return;
    }
    if (m_text[p] != '<') {
        // Whitespace up to a "<" or the end is a whitespace token; otherwise the token is text up
        // to the next "<", leading whitespace included.
        std::size_t end = SkipSpaces(m_text, p);
        token.type = kTokenWhitespace;
        if (end < n && m_text[end] != '<') {
            token.type = kTokenText;
            end = Find(m_text, '<', end);
            if (end == npos) {
                end = n;
            }
        }
        m_position = end;
        token.length = end - p;
        return;
    }
    const unsigned char next = p + 1 < n ? static_cast<unsigned char>(m_text[p + 1]) : 0;
    if (p + 1 >= n) {
        Unterminated(token, "tag");
    } else if (IsNameStart(next)) {
        ScanStartTag(token, p);
    } else if (next == '/') {
        token.type = kTokenEndTag;
        // Records the end tag's name as the current word.
        m_wordStart = p + 2;
        const std::size_t nameEnd = NameEnd(m_wordStart);
        m_wordLength = nameEnd - m_wordStart;
        // Everything from the name up to the first ">" belongs to the end tag.
        const std::size_t close = Find(m_text, '>', nameEnd);
        if (close == npos) {
            Unterminated(token, "Element end tag");
        } else {
            m_position = close + 1;
        }
    } else if (next == '?') {
        token.type = kTokenProcessingInstruction;
        token.nameStart = p + 2;
        token.nameLength = NameEnd(p + 2) - token.nameStart;
        const std::size_t close = FindTerminator(p + 2, p, "?>");
        if (close == npos) {
            Unterminated(token, "Processing instruction");
        } else {
            m_position = close + 1;
        }
    } else if (next == '!') {
        const char kind = p + 2 < n ? m_text[p + 2] : 0;
        const char third = p + 3 < n ? m_text[p + 3] : 0;
        if (kind == '-') {
            if (third != '-') {
                ScanErrorRun(token, p, "comment tag");
            } else {
                token.type = kTokenComment;
                const std::size_t close = FindTerminator(p + 3, p, "-->");
                if (close == npos) {
                    Unterminated(token, "Comment");
                } else {
                    m_position = close + 1;
                }
            }
        } else if (kind == '[') {
            if (third != 'C') {
                ScanErrorRun(token, p, "tag");
            } else {
                ScanCdata(token, p);
            }
        } else if (kind == 'D') {
            ScanDoctype(token, p);
        } else if (kind == 'E' || kind == 'A' || kind == 'N') {
            token.type = kTokenDoctype;
            const std::size_t close = FindDeclarationEnd(p + 2);
            if (close == npos) {
                Unterminated(token, "Doctype");
            } else {
                m_position = close + 1;
            }
        } else {
            ScanErrorRun(token, p, "! tag");
        }
    } else {
        ScanErrorRun(token, p, "tag name character");
    }
    // Every non-end path leaves m_position after the token, or at the text end on an unterminated
    // error, so the length follows from it.
    token.length = m_position - p;
}

bool CXmlScanner::ScanEndTagOf(std::size_t nameStart, std::size_t nameLength, XmlToken& token) {
    const std::size_t p = m_position;
    // Position of the ">" that must directly follow the name: for a four-byte name, p + 6.
    const std::size_t close = p + 2 + nameLength;
    // Requires "</name>" exactly, with no whitespace; on any mismatch nothing changes, and the
    // caller can scan normally instead.
    if (close >= m_text.size() || m_text[p] != '<' || m_text[p + 1] != '/' || m_text[close] != '>') {
        return false;
    }
    for (std::size_t k = 0; k < nameLength; ++k) {
        if (m_text[p + 2 + k] != m_text[nameStart + k]) {
            return false;
        }
    }
    token.type = kTokenEndTag;
    token.start = p;
    token.length = nameLength + 3;
    token.flags = 0;
    token.nameStart = token.nameLength = 0;
    token.message.clear();
    m_wordStart = p + 2;
    m_wordLength = nameLength;
    m_position = close + 1;
    return true;
}

bool CXmlScanner::NextWord() {
    const std::size_t n = m_text.size();
    m_position = SkipSpaces(m_text, m_position);
    m_wordStart = m_position;
    if (m_position >= n) {
        m_wordLength = 0;
        return false;
    }
    // A word-end byte forms a one-byte word by itself, such as "=" or ">".
    if (ClassOf(m_text[m_position]) & kWordEnd) {
        ++m_position;
    } else {
        // ASCII bytes are whole characters; a GBK pair is stepped over as one.
        while (m_position < n) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_position]);
            if (c < 0x80) {
                if (kByteClasses[c] & kWordEnd) {
                    break;
                }
                ++m_position;
            } else {
                // Steps over a double-byte character as a whole, so a "\" trail byte does not end
                // the word.
                m_position += CharLength(m_text, m_position);
            }
        }
    }
    m_wordLength = m_position - m_wordStart;
    return true;
}

// One step over a tag whose attributes all read name="value" or name='value': the tag name (or target) when
// tagName, else one attribute. 1: a step taken, resume is after it; 0: the attributes end at resume;
// -1: the tag holds anything else.
inline int CXmlScanner::StepQuoted(std::size_t& resume, bool tagName, QuotedAttribute& attribute) const {
    constexpr unsigned char kWordStop = kSpace | kTagEnd | kEquals | kSlashOrQuestion;
    const std::size_t end = m_text.size();
    const char* text = m_text.data();
    const std::size_t wordAt = SkipSpaces(m_text, resume);
    if (wordAt >= end) {
        return 0;
    }
    const unsigned char c = ClassOf(text[wordAt]);
    // ">", "/" or "?" ends the attribute list normally.
    if (c & (kTagEnd | kSlashOrQuestion)) {
        return 0;
    }
    // A stray "=" or quote falls outside the name="value" form.
    if (c & (kEquals | kQuote)) {
        return -1;
    }
    std::size_t wordEnd = wordAt + 1;
    while (wordEnd < end && !(ClassOf(text[wordEnd]) & kWordStop)) {
        ++wordEnd;
    }
    if (tagName) {
        resume = wordEnd;
        return 1;
    }
    const std::size_t equals = SkipSpaces(m_text, wordEnd);
    // A name without "=" (a valueless attribute) is left to the general scan.
    if (equals >= end || text[equals] != '=') {
        return -1;
    }
    const std::size_t open = SkipSpaces(m_text, equals + 1);
    if (open >= end || !(ClassOf(text[open]) & kQuote)) {
        return -1;
    }
    // The value ends at the first matching quote; quotes of the other kind inside it are part of
    // the value.
    const std::size_t close = Find(m_text, text[open], open + 1);
    if (close == npos) {
        return -1;
    }
    attribute = QuotedAttribute{wordAt, wordEnd, open + 1, close};
    resume = close + 1;
    return 1;
}

// The search by name over a tag whose attributes all read name="value" or name='value': 1 found, 0 not
// there, -1 when the tag holds anything else (the position is then unchanged).
int CXmlScanner::FindQuotedAttribute(std::string_view name, AttributeSpan& found) {
    std::size_t resume = m_position;
    QuotedAttribute attribute;
    for (bool tagName = true;; tagName = false) {
        const int step = StepQuoted(resume, tagName, attribute);
        if (step == 0) {
            // When the name is not found, the position stays after the last attribute and the span
            // is marked as having a value.
            m_position = resume;
            found.valueless = false;
        }
        if (step <= 0) {
            return step;
        }
        if (!tagName &&
            MatchWord(m_text.substr(attribute.nameStart, attribute.nameEnd - attribute.nameStart), name)) {
            found = AttributeSpan{attribute.valueStart, attribute.valueEnd, true, true};
            // Leaves the position just after the closing quote.
            m_position = attribute.valueEnd + 1;
            return 1;
        }
    }
}

bool CXmlScanner::ListQuotedAttributes(std::vector<QuotedAttribute>& list) const {
    list.clear();
    std::size_t resume = m_position;
    QuotedAttribute attribute;
    for (bool tagName = true;; tagName = false) {
        const int step = StepQuoted(resume, tagName, attribute);
        if (step <= 0) {
            // True only when the whole tag fits the quoted form; on false the list may hold only
            // the attributes read before the failure.
            return step == 0;
        }
        if (!tagName) {
            list.push_back(attribute);
        }
    }
}

bool CXmlScanner::FindAttribute(std::string_view name, int n, AttributeSpan& found) {
    if (!name.empty()) {
        // The quoted-form search answers whenever the tag fits that form; -1 falls back to the
        // general walk below, which also serves lookups by position.
        const int quoted = FindQuotedAttribute(name, found);
        if (quoted >= 0) {
            return quoted == 1;
        }
    }
    const std::size_t end = m_text.size();
    bool first = true;        // the tag name or target is no candidate
    bool afterEquals = false; // the next word is a value
    bool nameFound = false;
    int candidate = 0;
    std::size_t resume = m_position; // end of the last attribute
    for (;;) {
        const std::size_t wordAt = SkipSpaces(m_text, m_position);
        if (wordAt >= end) {
            // At the end of the text, a name that was found but never got an "=" counts as
            // valueless.
            m_position = nameFound ? found.end : resume;
            found.valueless = nameFound;
            return nameFound;
        }
        const unsigned char c = static_cast<unsigned char>(m_text[wordAt]);
        AttributeSpan word;
        if (c == '"' || c == '\'') {
            word.quoted = true;
            word.start = wordAt + 1;
            const std::size_t close = Find(m_text, static_cast<char>(c), word.start);
            word.closed = close != npos;
            // A quote that is never closed runs to the end of the text, and closed stays false.
            word.end = word.closed ? close : end;
            m_position = word.closed ? close + 1 : end;
        } else {
            // After "=", an unquoted value may hold "=", "/" or "?", and ends only at whitespace
            // or ">".
            const unsigned char stop =
                afterEquals ? (kSpace | kTagEnd) : (kSpace | kTagEnd | kEquals | kSlashOrQuestion);
            std::size_t i = wordAt;
            while (i < end && !(ClassOf(m_text[i]) & stop)) {
                ++i;
            }
            if (i == wordAt) {
                // A stop byte at the word start becomes a one-byte word, such as "=" or ">".
                i = wordAt + 1;
            }
            word.start = wordAt;
            word.end = i;
            m_position = i;
        }
        const bool isEquals = !word.quoted && word.end - word.start == 1 && c == '=';
        // When the name is found but something other than "=" follows, the span stays on the name
        // and the position goes to just after it.
        if (nameFound && !isEquals && !afterEquals) {
            m_position = found.end;
            found.valueless = true; // a name without a value stands for its value
            return true;
        }
        // In "a=>", the value is empty and its span sits at the ">".
        if (afterEquals && c == '>' && !word.quoted) {
            // an empty unquoted value right before the end of the tag
            if (nameFound) {
                found = AttributeSpan{wordAt, wordAt, false, false};
                m_position = wordAt;
            } else {
                m_position = resume;
            }
            return nameFound;
        }
        if (afterEquals) {
            afterEquals = false;
            if (nameFound) {
                found = word;
                return true;
            }
            resume = m_position;
            continue;
        }
        if (word.quoted) {
            resume = m_position;
            continue;
        }
        if (isEquals) {
            afterEquals = true;
            resume = m_position;
            continue;
        }
        // A tag end outside a value ends the search with the position after the last whole
        // attribute.
        if (c == '>' || c == '/' || c == '?') {
            m_position = resume;
            return false;
        }
        if (first) {
            first = false;
            resume = m_position;
            continue;
        }
        if (!name.empty()) {
            if (MatchWord(m_text.substr(word.start, word.end - word.start), name)) {
                nameFound = true;
                found = word;
                resume = wordAt;
            } else {
                resume = m_position;
            }
        } else if (candidate++ == n) {
            found = word;
            return true;
        } else {
            resume = m_position;
        }
    }
}

} // namespace xml
