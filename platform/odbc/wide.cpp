/*
 * Converts between UTF-8 text and the UTF-16 units of SQLWCHAR buffers, one code point at a time.
 * toWide decodes each UTF-8 sequence with decodeUtf8 and splits code points above U+FFFF into a
 * surrogate pair. fromWide joins a high/low surrogate pair back into one code point and encodes it
 * with appendUtf8. Malformed input in either direction becomes U+FFFD instead of failing.
 * fromWideUntilNul measures a NUL-terminated buffer, bounded by its capacity, and hands the length
 * to fromWide.
 */
#include "odbc/wide.h"

namespace zv::odbc::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances it; malformed sequences give U+FFFD.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    // The lead byte sets how many continuation bytes follow: 0xC0–0xDF one, 0xE0–0xEF two, 0xF0
    // and up three; 0x80–0xBF is a stray continuation byte and gets -1.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    // Lead bytes above 0xF4 would start a code point past U+10FFFF; a rejected lead byte consumes
    // only itself.
    if (extra < 0 || c > 0xF4)
        return kReplacement;
    // Keeps the lead byte's payload bits: the mask is 0x1F for one extra byte, 0x0F for two, 0x07
    // for three.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A truncated or interrupted sequence returns without consuming the offending byte, so
        // decoding resumes at it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 decodes to 0, below the two-byte minimum 0x80) and
    // surrogate code points.
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::basic_string<SQLWCHAR> toWide(std::string_view utf8) {
    std::basic_string<SQLWCHAR> out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the input size is always enough.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decodeUtf8(utf8, i);
        // Example: U+1F600 minus 0x10000 is 0xF600, giving high unit 0xD800+0x3D = 0xD83D and low
        // unit 0xDC00+0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<SQLWCHAR>(0xD800 + (cp >> 10));
            out += static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<SQLWCHAR>(cp);
        }
    }
    return out;
}

std::string fromWide(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    // One UTF-16 unit becomes at most three UTF-8 bytes; a two-unit pair becomes four.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t unit = text[i];
        // A high surrogate forms a pair only when a low surrogate follows within length; the pair
        // consumes both units.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string fromWideUntilNul(const SQLWCHAR* text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return fromWide(text, n);
}

} // namespace zv::odbc::detail
