/*
 * Finds a document's declared encoding near its start: the encoding attribute of an XML
 * declaration, or the charset of an HTML meta Content-Type tag before the head ends. SniffEncoding
 * walks the nodes with a case-insensitive scanner and returns empty at the first sign the document
 * is neither. The helpers each rescan a single tag.
 */
#include "reference/XmlDocument.h"
#include "reference/XmlScanner.h"

using namespace xmlref;

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Raw value of an attribute in the tag that starts at tagStart ("<" or "<?" skipped by nameOffset).
bool AttributeValue(std::string_view text, const XmlToken& tag, std::size_t nameOffset, std::string_view name,
                    std::string_view& value) {
    // The text is cut at the tag's end, so the search cannot run into later tags; an attribute
    // without a value counts as absent.
    CXmlScanner scanner(text.substr(0, tag.End()), kFlagIgnoreCase, tag.start + nameOffset);
    AttributeSpan span;
    if (!scanner.FindAttribute(name, 0, span) || span.valueless) {
        return false;
    }
    value = text.substr(span.start, span.end - span.start);
    return true;
}

bool TagNameIs(std::string_view text, const XmlToken& tag, std::size_t nameOffset, std::string_view name) {
    CXmlScanner scanner(text.substr(0, tag.End()), kFlagIgnoreCase, tag.start + nameOffset);
    return scanner.NextWord() && scanner.MatchName(name);
}

// The value after the words "charset" and "=" in a content attribute.
std::string Charset(std::string_view content) {
    CXmlScanner words(content, kFlagIgnoreCase);
    while (words.NextWord()) {
        if (!words.MatchName("charset")) {
            continue;
        }
        // Only the first "charset" word counts; if "=" and a value do not follow it, the result is
        // empty.
        if (words.NextWord() && words.Word() == "=" && words.NextWord()) {
            return words.GetTokenText();
        }
        return {};
    }
    return {};
}

} // namespace

std::string RefXmlDocument::SniffEncoding(std::string_view text) {
    CXmlScanner scanner(text, kFlagIgnoreCase);
    XmlToken token;
    bool sawStartTag = false;
    for (;;) {
        scanner.ScanNode(token);
        if (token.type == kTokenEnd || token.type == kTokenError) {
            return {};
        }
        // A processing instruction ahead of any start tag decides the result: one named xml with
        // an encoding gives that value, any other gives empty. Processing instructions after a
        // start tag are skipped.
        if (token.type == kTokenProcessingInstruction && !sawStartTag) {
            std::string_view encoding;
            if (TagNameIs(text, token, 2, "xml") && AttributeValue(text, token, 2, "encoding", encoding)) {
                return std::string(encoding);
            }
            return {};
        }
        if (token.type == kTokenEndTag && scanner.MatchName("head")) {
            return {};
        }
        if (token.type != kTokenStartTag) {
            continue;
        }
        // The first start tag must be html, and "</head>" ends the search, so only meta tags in
        // the head of an HTML document are read.
        if (!sawStartTag) {
            sawStartTag = true;
            if (!TagNameIs(text, token, 1, "html")) {
                return {};
            }
            continue;
        }
        std::string_view httpEquiv;
        // http-equiv must equal Content-Type in full, ignoring case; such a meta without content
        // ends the search with empty.
        if (TagNameIs(text, token, 1, "meta") && AttributeValue(text, token, 1, "http-equiv", httpEquiv) &&
            EqualsIgnoreCase(httpEquiv, "Content-Type")) {
            std::string_view content;
            return AttributeValue(text, token, 1, "content", content) ? Charset(content) : std::string();
        }
    }
}
