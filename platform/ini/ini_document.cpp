/*
 * Parses GBK ini text into an index of lines and edits it in place. parse splits text_ into lines,
 * decodes each one to UTF-8 and classes it as a section header, key line or other line, keeping
 * byte offsets back into text_. Lookups walk that index. setValue changes the GBK bytes of text_
 * directly, then parses again so the index matches the new text. Bytes that a write does not
 * replace or insert are kept as they were.
 */
#include "ini/ini_document.h"

#include "text/gbk.h"

#include <stdexcept>

namespace zv {
namespace {

// Only spaces and tabs are trimmed; an all-blank string gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Windows compares ini names without regard to letter case; other characters compare as they are.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Only one pair of matching quotes is removed; a lone quote or mismatched quotes stay.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A CR or LF would push the rest of the text onto another line of the file.
void requireLineText(std::string_view text, std::string_view what) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("ini " + std::string(what) + " must not contain a line break");
}

} // namespace

IniDocument::IniDocument(std::string gbkText) : text_(std::move(gbkText)) {
    parse();
}

// Lines end at LF, and one CR just before it is dropped. A last line without LF ends at the end of
// the text, and a trailing LF adds no empty line because the loop stops at the size.
void IniDocument::parse() {
    lines_.clear();
    std::size_t begin = 0;
    while (begin < text_.size()) {
        const std::size_t newline = text_.find('\n', begin);
        const std::size_t next = newline == std::string::npos ? text_.size() : newline + 1;
        std::size_t end = newline == std::string::npos ? text_.size() : newline;
        if (end > begin && text_[end - 1] == '\r')
            --end;
        std::string content;
        try {
            content = gbkToUtf8(std::string_view(text_).substr(begin, end - begin));
        } catch (const EncodingError& error) {
            // The error is rethrown with a 1-based line number, and its offset within the line
            // becomes an offset within text_.
            throw EncodingError("line " + std::to_string(lines_.size() + 1) + ": " + error.what(),
                                begin + error.offset());
        }
        Line line{begin, end, next, Kind::Other, {}, {}, false};
        const std::string_view trimmed = trim(content);
        line.blank = trimmed.empty();
        if (!trimmed.empty() && trimmed.front() == '[') {
            line.kind = Kind::Section;
            // The name runs from '[' to the first ']': "[]" gives an empty name. With no ']', find
            // returns npos, so npos - 1 as a length takes the rest of the line.
            line.name = trim(trimmed.substr(1, trimmed.find(']') - 1));
        } else if (!trimmed.empty() && trimmed.front() != ';' &&
                   trimmed.find('=') != std::string_view::npos) {
            // The split is at the first '=', so "a=b=c" gives the name a and the value b=c.
            const std::size_t equals = trimmed.find('=');
            line.kind = Kind::Key;
            line.name = trim(trimmed.substr(0, equals));
            line.value = unquote(trim(trimmed.substr(equals + 1)));
        }
        lines_.push_back(std::move(line));
        begin = next;
    }
}

// Only the first section of a name is ever found; later duplicates are ignored.
std::optional<std::size_t> IniDocument::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, section))
            return i;
    return std::nullopt;
}

// The search stops at the next section header, so keys under a later duplicate section are never
// seen.
std::optional<std::size_t> IniDocument::findKey(std::size_t sectionLine, std::string_view key) const {
    for (std::size_t i = sectionLine + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
        if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, key))
            return i;
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    section = trim(section);
    key = trim(key);
    const auto sectionLine = findSection(section);
    if (!sectionLine)
        return std::nullopt;
    const auto keyLine = findKey(*sectionLine, key);
    if (!keyLine)
        return std::nullopt;
    return lines_[*keyLine].value;
}

// The first line break decides: LF without CR gives "\n". A CRLF, or no line break at all
// (including empty text), gives "\r\n".
std::string_view IniDocument::lineBreak() const {
    const std::size_t newline = text_.find('\n');
    if (newline != std::string::npos && (newline == 0 || text_[newline - 1] != '\r'))
        return "\n";
    return "\r\n";
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    requireLineText(section, "section name");
    requireLineText(key, "key name");
    requireLineText(value, "value");
    // A ']' would end the header early when the file is read back.
    if (section.find(']') != std::string_view::npos || trim(section).empty())
        throw std::invalid_argument("invalid ini section name \"" + std::string(section) + "\"");
    // An '=' would split the key, and a leading '[' or ';' would read back as a header or a
    // comment.
    if (key.find('=') != std::string_view::npos || trim(key).empty() || trim(key).front() == '[' ||
        trim(key).front() == ';')
        throw std::invalid_argument("invalid ini key name \"" + std::string(key) + "\"");
    // The reader ignores blanks around names; so does the writer, or it could never find what it wrote.
    section = trim(section);
    key = trim(key);

    const std::string_view eol = lineBreak();
    const std::string gbkValue = utf8ToGbk(value);
    const auto sectionLine = findSection(section);
    // A missing section is added at the end of the text; an unterminated last line gets a line
    // break first.
    if (!sectionLine) {
        if (!text_.empty() && text_.back() != '\n')
            text_ += eol;
        text_ += "[" + utf8ToGbk(section) + "]" + std::string(eol) + utf8ToGbk(key) + "=" + gbkValue +
                 std::string(eol);
    } else if (const auto keyLine = findKey(*sectionLine, key)) {
        const Line& line = lines_[*keyLine];
        // The replacement runs from after the first '=' to the end of the content. It covers old
        // blanks and quotes but keeps the name and the line break.
        const std::size_t valueStart = text_.find('=', line.begin) + 1; // '=' is never a GBK trail byte
        text_.replace(valueStart, line.end - valueStart, gbkValue);
    } else {
        // The key goes after the section's last non-blank line, so blank lines before the next
        // section stay between them. A section with only its header gets the key right after the
        // header.
        std::size_t last = *sectionLine;
        for (std::size_t i = last + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
            if (!lines_[i].blank)
                last = i;
        std::string insert = utf8ToGbk(key) + "=" + gbkValue + std::string(eol);
        const std::size_t at = lines_[last].next;
        // text_ cannot be empty here because it holds the section header.
        if (at == text_.size() && text_.back() != '\n') // last line of the file without a line break
            insert.insert(0, eol);
        text_.insert(at, insert);
    }
    // The edit shifted the byte offsets, so the index is rebuilt.
    parse();
}

} // namespace zv
