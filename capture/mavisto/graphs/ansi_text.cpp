/*
 * Converts between UTF-16 and UTF-8 by hand, one code point at a time, and copies UTF-8 into
 * fixed-size C buffers. Both conversions replace malformed input with U+FFFD instead of failing.
 * copyAnsi shortens text so that a cut falls before a lead byte rather than inside a multi-byte
 * sequence.
 */
#include "graphs/ansi_text.h"

#include <cstring>

namespace mavisto {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// Uses 1 to 4 bytes depending on the range; for example, U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points above U+FFFF become a surrogate pair; for example, U+1F600 gives 0xD83D 0xDE00.
void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string toAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point, and i then skips the
        // low half. Any other surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = Replacement;
        appendUtf8(out, c);
    }
    return out;
}

std::u16string fromAnsi(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Lead bytes 0x80 to 0xC1 give length 0: these are stray continuation bytes and leads of
        // overlong two-byte forms.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                   : lead >= 0xE0                ? 3
                                   : lead >= 0xC2                ? 2
                                                                 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = isContinuation(text[i + k]);
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // The smallest value allowed for each length, which rejects overlong forms. E0 80 80
        // decodes to 0, which is below 0x800, so it becomes U+FFFD.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= least[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        appendUtf16(out, valid ? c : Replacement);
        // An invalid sequence consumes only its first byte, so E0 80 80 yields three U+FFFD, one
        // per byte.
        i += valid ? length : 1;
    }
    return out;
}

void copyAnsi(char* buffer, std::size_t size, std::string_view text) {
    if (size == 0)
        return;
    // Leaves room for the terminator, so size 3 copies at most 2 bytes.
    std::size_t length = text.size() < size ? text.size() : size - 1;
    // Only when text was cut, backs up over continuation bytes. For example, "aé" (61 C3 A9) with
    // size 3 becomes "a".
    if (length < text.size())
        while (length > 0 && isContinuation(text[length]))
            --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace mavisto
