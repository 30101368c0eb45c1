// Node scanner over a document text: tokens, words, name matching and the attribute search.
#pragma once

#include "xml/XmlText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

enum TokenType : int {
    kTokenEndTag = 0,
    kTokenStartTag = 1,
    kTokenText = 2,
    kTokenWhitespace = 4,
    kTokenCdata = 8,
    kTokenProcessingInstruction = 16,
    kTokenComment = 32,
    kTokenDoctype = 64,
    kTokenError = -1,
    kTokenEnd = -2,
};

constexpr std::uint32_t kTokenEmptyElement = 1;
constexpr std::uint32_t kFlagIgnoreCase = 8;

struct XmlToken {
    int type = kTokenEnd;
    std::size_t start = 0;
    std::size_t length = 0;
    std::uint32_t flags = 0;
    std::size_t nameStart = 0; // tag name of a start tag, target of a processing instruction
    std::size_t nameLength = 0;
    std::string message; // error tokens

    std::size_t End() const { return start + length; }
};

// Result of FindAttribute: the span of a value (or of a name), and whether it was quoted.
struct AttributeSpan {
    std::size_t start = 0;
    std::size_t end = 0; // exclusive
    bool quoted = false;
    bool closed = false;    // a quoted span that ends with its closing quote
    bool valueless = false; // the span is the name of an attribute without a value
};

// An attribute written name="value" or name='value': the spans of its name and of its value.
struct QuotedAttribute {
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};

// The word's bytes begin the name, and the name ends there or goes on with a space, "=", "/", "[" or "]".
// Ignoring case, ASCII letters match their other case until a byte of 0x80 or above has matched.
inline bool NameMatches(std::string_view word, std::string_view name, std::uint32_t flags);
// The same for a NUL-terminated name, read no further than the word's length and one byte.
inline bool NameMatches(std::string_view word, const char* name, std::uint32_t flags);

class CXmlScanner {
public:
    CXmlScanner(std::string_view text, std::uint32_t flags, std::size_t position = 0)
        : m_text(text), m_flags(flags), m_position(position) {}

    void ScanNode(XmlToken& token);
    // Moves over character data (text or whitespace) to the next "<" or the end of the text.
    void SkipCharacterData() {
        if (m_position < m_text.size() && m_text[m_position] != '<') {
            const std::size_t next = FindByte(m_text, '<', m_position);
            m_position = next == std::string_view::npos ? m_text.size() : next;
        }
    }
    // Reads "</name>" at the position, name being the bytes at nameStart: the token ScanNode would give.
    bool ScanEndTagOf(std::size_t nameStart, std::size_t nameLength, XmlToken& token);
    bool NextWord();
    std::string GetTokenText() const { return std::string(Word()); }
    std::string_view Word() const { return m_text.substr(m_wordStart, m_wordLength); }
    bool MatchName(std::string_view name) const { return MatchWord(Word(), name); }
    // Searches the start tag the scanner is placed in for an attribute by name, or (empty name) for the
    // n-th attribute name. On failure the position is where a new attribute is appended.
    bool FindAttribute(std::string_view name, int n, AttributeSpan& found);
    // Lists the attributes of the start tag the scanner is placed in; false unless they all read
    // name="value" or name='value'.
    bool ListQuotedAttributes(std::vector<QuotedAttribute>& list) const;

    std::size_t Position() const { return m_position; }
    void SetPosition(std::size_t position) { m_position = position; }
    std::string_view Text() const { return m_text; }

private:
    void ScanStartTag(XmlToken& token, std::size_t p);
    void ScanCdata(XmlToken& token, std::size_t p);
    void ScanDoctype(XmlToken& token, std::size_t p);
    void ScanErrorRun(XmlToken& token, std::size_t p, const char* what);
    void Unterminated(XmlToken& token, const char* kind);
    std::size_t FindTerminator(std::size_t from, std::size_t start, std::string_view terminator) const;
    std::size_t FindDeclarationEnd(std::size_t from) const;
    std::size_t NameEnd(std::size_t from) const;
    int FindQuotedAttribute(std::string_view name, AttributeSpan& found);
    int StepQuoted(std::size_t& resume, bool tagName, QuotedAttribute& attribute) const;
    bool MatchWord(std::string_view word, std::string_view name) const {
        return NameMatches(word, name, m_flags);
    }

    std::string_view m_text;
    std::uint32_t m_flags;
    std::size_t m_position;
    std::size_t m_wordStart = 0;
    std::size_t m_wordLength = 0;
};

inline bool NameMatches(std::string_view word, std::string_view name, std::uint32_t flags) {
    const std::size_t length = word.size();
    if (name.size() < length) {
        return false;
    }
    if (length < name.size()) {
        const char c = name[length];
        if (c != '\0' && c != ' ' && c != '=' && c != '/' && c != '[' && c != ']') {
            return false;
        }
    }
    std::size_t k = 0;
    while (k < length && word[k] == name[k]) {
        ++k;
    }
    if (k == length) {
        return true;
    }
    if ((flags & kFlagIgnoreCase) == 0) {
        return false;
    }
    bool exact = false;
    for (k = 0; k < length; ++k) {
        const unsigned char a = static_cast<unsigned char>(word[k]);
        const unsigned char b = static_cast<unsigned char>(name[k]);
        if (a == b) {
            exact = exact || a >= 0x80;
            continue;
        }
        const unsigned char lower = a | 0x20;
        if (exact || lower < 'a' || lower > 'z' || lower != (b | 0x20)) {
            return false;
        }
    }
    return true;
}

inline bool NameMatches(std::string_view word, const char* name, std::uint32_t flags) {
    const std::size_t length = word.size();
    std::size_t k = 0;
    while (k < length && name[k] != '\0' && name[k] == word[k]) {
        ++k;
    }
    if (k == length) {
        const char c = name[length];
        return c == '\0' || c == ' ' || c == '=' || c == '/' || c == '[' || c == ']';
    }
    if ((flags & kFlagIgnoreCase) == 0) {
        return false;
    }
    for (; k < length; ++k) {
        if (name[k] == '\0') {
            return false;
        }
    }
    return NameMatches(word, std::string_view(name, length + (name[length] != '\0' ? 1 : 0)), flags);
}

} // namespace xml
