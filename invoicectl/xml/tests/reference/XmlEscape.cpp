/*
 * Converts document text to and from markup form under the GBK byte rules of XmlText.h.
 * EscapeMarkup turns markup characters into references and can keep references already present.
 * UnescapeMarkup turns references back into ANSI bytes and leaves as literal text any it cannot
 * decode or represent. BuildCdataSection wraps text in CDATA sections. Scans that step by
 * character use CharLength, so a two-byte character is never split.
 */
#include "reference/XmlDocument.h"
#include "reference/XmlEncoding.h"
#include "reference/XmlEntities.h"
#include "reference/XmlText.h"

using namespace xmlref;

namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsReferenceStart(unsigned char c) {
    return IsAsciiLetter(c) || c == '#' || c == '_' || c == ':' || c >= 0x80;
}

bool IsReferenceChar(unsigned char c) {
    return IsReferenceStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// End (the ";") of a reference that starts with the "&" at pos; npos when there is none.
std::size_t ReferenceEnd(std::string_view text, std::size_t pos) {
    // Only the byte after "&" is checked against the start set; later bytes may also be digits,
    // "-" or ".". Stepping by CharLength lets a two-byte character pass as one reference
    // character.
    std::size_t i = pos + 1;
    if (i >= text.size() || !IsReferenceStart(static_cast<unsigned char>(text[i]))) {
        return std::string_view::npos;
    }
    while (i < text.size() && IsReferenceChar(static_cast<unsigned char>(text[i]))) {
        i += CharLength(text, i);
    }
    return i < text.size() && text[i] == ';' ? i : std::string_view::npos;
}

int DigitValue(char c, int base) {
    // 99 is not below any base used here, so a byte that is no digit yields -1, as does "a" in
    // base 10.
    int value = 99;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

int ReferenceCodePoint(std::string_view candidate) {
    if (candidate.empty() || candidate[0] != '#') {
        return LookupNamedReference(candidate);
    }
    int base = 10;
    std::size_t i = 1;
    if (candidate.size() > 1 && (candidate[1] == 'x' || candidate[1] == 'X')) {
        base = 16;
        i = 2;
    }
    long long value = 0;
    // Digits are read up to the first byte that is not one, so "#12z" gives 12, and "#" or "#x"
    // alone gives 0, which the caller treats as no reference. UnescapeMarkup passes at most 9
    // bytes, so the largest value, 0xFFFFFFF from "#xFFFFFFF", fits an int.
    for (; i < candidate.size() && DigitValue(candidate[i], base) >= 0; ++i) {
        value = value * base + DigitValue(candidate[i], base);
    }
    return static_cast<int>(value);
}

// The code point in the ANSI code page, or false when it cannot be written there exactly.
bool CodePointToAnsi(int codePoint, std::string& out) {
    if (codePoint > 0 && codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
        return true;
    }
    char16_t units[2];
    int count = 0;
    EncodeUtf16(codePoint, units, count);
    bool lost = false;
    const std::string bytes = WideToMultiByte(std::u16string_view(units, count), 0, &lost);
    // A result with replaced characters, or over 5 bytes, is refused, and the caller then leaves
    // the reference as text.
    if (lost || bytes.empty() || bytes.size() > 5) {
        return false;
    }
    out += bytes;
    return true;
}

} // namespace

std::string RefXmlDocument::EscapeMarkup(std::string_view text, int flags) {
    std::string out;
    out.reserve(text.size() + text.size() / 10 + 7);
    const bool quotes = (flags & kEscapeQuotes) != 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        case '\'':
            out += quotes ? "&apos;" : "'";
            break;
        case '&': {
            // With kAddKeepReferences, a reference such as "&lt;" or "&#20013;" is copied
            // unchanged instead of becoming "&amp;lt;"; its name is not checked against known
            // references.
            const std::size_t end =
                (flags & kAddKeepReferences) ? ReferenceEnd(text, i) : std::string_view::npos;
            if (end == std::string_view::npos) {
                out += "&amp;";
                break;
            }
            out.append(text.substr(i, end + 1 - i));
            i = end + 1;
            continue;
        }
        default: {
            const std::size_t length = CharLength(text, i);
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        }
        // Only the one-character replacements reach here; the other branches advance i themselves.
        ++i;
    }
    return out;
}

std::string RefXmlDocument::UnescapeMarkup(const char* text, int length) {
    if (!text) {
        return {};
    }
    const std::string_view in(text, length < 0 ? std::char_traits<char>::length(text) : std::size_t(length));
    if (FindByte(in, '&', 0) == std::string_view::npos) {
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t amp = FindByte(in, '&', i);
        if (amp == std::string_view::npos) {
            out.append(in.substr(i));
            break;
        }
        out.append(in.substr(i, amp - i));
        i = amp + 1;
        std::size_t j = i;
        // The candidate is at most 9 ASCII bytes; a longer name, a non-ASCII byte or a missing ";"
        // leaves the "&" as text.
        while (j < in.size() && j - i < 9 && static_cast<unsigned char>(in[j]) < 0x80 && in[j] != ';') {
            ++j;
        }
        if (j < in.size() && in[j] == ';') {
            const int codePoint = ReferenceCodePoint(in.substr(i, j - i));
            if (codePoint != 0 && CodePointToAnsi(codePoint, out)) {
                i = j + 1;
                continue;
            }
        }
        // i already points past the "&", so the following pass copies the bytes after it:
        // "&bogus;" comes out unchanged.
        out.push_back('&');
    }
    return out;
}

std::string RefXmlDocument::BuildCdataSection(std::string_view text) {
    std::string out = "<![CDATA[";
    std::size_t copied = 0;
    // "]]>" is found between whole characters, as the scanner sees it.
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        // Each "]]>" is split into "]]", which closes one section, and ">", which opens the next:
        // "a]]>b" yields "<![CDATA[a]]]]><![CDATA[>b]]>". i += 2 plus the loop's step over ">"
        // passes all three bytes.
        if (text.compare(i, 3, "]]>") == 0) {
            out.append(text.substr(copied, i - copied));
            out += "]]]]><![CDATA[>";
            copied = i + 3;
            i += 2;
        }
    }
    out.append(text.substr(copied));
    out += "]]>";
    return out;
}
