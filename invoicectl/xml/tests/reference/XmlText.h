// Byte-level helpers for the GBK (code page 936) document text.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace xmlref {

// Offsets are 32-bit and printed as signed numbers: a longer document text cannot be represented.
constexpr std::size_t kMaxDocumentLength = 0x7FFFFFFF;

inline bool IsXmlSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

inline bool IsGbkTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

// Bytes of the character at pos (pos < text.size()): 2 for a lead byte followed by a valid trail byte.
inline std::size_t CharLength(std::string_view text, std::size_t pos) {
    if (IsGbkLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
        IsGbkTrail(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

// Offset of the first whitespace-free byte at or after pos; the text end when there is none.
inline std::size_t SkipWhitespace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsXmlSpace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    return pos;
}

// True when the whitespace from pos runs up to a "<" or to the end of the text; end receives its end.
inline bool WhitespaceRunsToTag(std::string_view text, std::size_t pos, std::size_t& end) {
    end = SkipWhitespace(text, pos);
    return end == text.size() || text[end] == '<';
}

// Offset of the first byte c at or after from, npos when there is none. Markup bytes are never GBK trail
// bytes, so a byte search finds whole characters. Markup runs are mostly short: the first bytes are looked
// at in place before handing the rest to memchr.
inline std::size_t FindByte(std::string_view text, char c, std::size_t from) {
    const std::size_t size = text.size();
    if (from >= size) {
        return std::string_view::npos;
    }
    const std::size_t near = size - from > 16 ? from + 16 : size;
    for (std::size_t i = from; i < near; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    if (near >= size) {
        return std::string_view::npos;
    }
    const void* hit = std::memchr(text.data() + near, c, size - near);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
}

inline std::string Concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

inline std::string IntToText(long long value) {
    return std::to_string(value);
}

} // namespace xmlref
