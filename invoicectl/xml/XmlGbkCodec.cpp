/*
 * Converts text between GBK and UTF-8 without calling iconv for each text. On the first call,
 * Tables() runs every double-byte code through iconv once, from CP936 to UTF-16LE, to fill
 * toUnicode. It then inverts that table into fromUnicode, keeping only the code points that iconv
 * turns back into the same two bytes. Both public functions copy ASCII runs unchanged through
 * Transcode, look up every other character in a table, and refuse the whole text at the first
 * character the tables lack. If either build step fails, both tables are left empty and every call
 * returns false.
 */
#include "xml/XmlGbkCodec.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace xml {
namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
// 0xFF - 0x40 = 191 slots per lead byte, one for each trail from 0x40 to 0xFE; the slot for 0x7F
// is kept so that indexes stay plain arithmetic.
constexpr unsigned kTrailSpan = 0xFF - kFirstTrail; // trail bytes 0x40..0xFE
// The top bit of each of the eight bytes; a word ANDed with this is nonzero as soon as any of its
// bytes is 0x80 or above.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool IsTrail(unsigned c) {
    return c >= kFirstTrail && c != 0x7F && c != 0xFF;
}

std::size_t CodeIndex(unsigned lead, unsigned trail) {
    // Row-major index into toUnicode: lead 0x81 with trail 0x40 gives 0, and lead 0x82 with trail
    // 0x41 gives 191 + 1 = 192; the table holds 126 leads × 191 = 24066 slots.
    return (lead - kFirstLead) * kTrailSpan + (trail - kFirstTrail);
}

// Closes an iconv descriptor when it goes out of scope.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts as far as it can; false on any error. in and out move past what was converted.
    bool Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
        // Resets the conversion state first, so that a previous run which stopped on an error
        // leaves nothing behind for this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* source = const_cast<char*>(in);
        // iconv returns (size_t)-1 with errno set on an error, and moves source, inLeft, out and
        // outLeft past the bytes it handled either way.
        const bool ok = iconv(m_cd, &source, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
        in = source;
        // Success needs every input byte consumed, not just the absence of an error return.
        return ok && inLeft == 0;
    }

private:
    iconv_t m_cd;
};

struct GbkTables {
    std::vector<char16_t> toUnicode;        // by CodeIndex; 0: no character
    std::vector<std::uint16_t> fromUnicode; // by code point: lead << 8 | trail; 0: none (or not one only)

    // fromUnicode is filled only after both build steps succeed, and Tables() resets everything on
    // a failure, so an empty vector means no tables at all.
    bool Usable() const { return !fromUnicode.empty(); }
};

// Every double-byte code through the converter in one pass; a code it refuses is stepped over.
bool FillToUnicode(GbkTables& tables) {
    // Lists the pairs in the same order as CodeIndex, trail 0x7F included, so the n-th code
    // converted lands in slot n.
    std::string codes;
    for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
        for (unsigned trail = kFirstTrail; trail < 0xFF; ++trail) {
            codes += static_cast<char>(lead);
            codes += static_cast<char>(trail);
        }
    }
    Converter converter("UTF-16LE", "CP936");
    if (!converter.Valid()) {
        return false;
    }
    const std::size_t total = codes.size() / 2;
    tables.toUnicode.assign(total, 0);
    const char* in = codes.data();
    std::size_t inLeft = codes.size();
    while (inLeft > 0) {
        // Index of the next code to convert: inLeft / 2 codes remain out of total.
        const std::size_t first = total - inLeft / 2;
        char* out = reinterpret_cast<char*>(tables.toUnicode.data() + first);
        // Output room of two bytes per remaining code allows exactly one UTF-16 unit each, so a
        // code that needs a surrogate pair runs out of room and ends the build.
        std::size_t outLeft = inLeft;
        const bool complete = converter.Run(in, inLeft, out, outLeft);
        // Codes consumed must equal units written; for example, 100 codes converted must leave
        // exactly 100 units. An odd inLeft means the conversion stopped inside a pair.
        if (inLeft % 2 != 0 || (total - inLeft / 2) - first != (total - first) - outLeft / 2) {
            return false; // not one unit per code: no table
        }
        if (!complete) {
            // EILSEQ (invalid code) and EINVAL (incomplete input) are skipped; any other error,
            // such as running out of output room, ends the build.
            if (errno != EILSEQ && errno != EINVAL) {
                return false;
            }
            in += 2;
            inLeft -= 2;
        }
    }
    return true;
}

// The inverse of the double-byte table, kept only where the converter writes exactly that code.
bool FillFromUnicode(GbkTables& tables) {
    // Marks a code point that two codes reach; it cannot collide with a real code because no lead
    // byte goes above 0xFE.
    constexpr std::uint16_t kShared = 0xFFFF;
    std::vector<std::uint16_t> codes(0x10000, 0);
    for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
        for (unsigned trail = kFirstTrail; trail < 0xFF; ++trail) {
            const char16_t u = tables.toUnicode[CodeIndex(lead, trail)];
            // Zero (no character), ASCII and surrogate units never get a double-byte entry.
            if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF)) {
                continue;
            }
            codes[u] = codes[u] ? kShared : static_cast<std::uint16_t>(lead << 8 | trail);
        }
    }
    Converter converter("CP936", "UTF-16LE");
    if (!converter.Valid()) {
        return false;
    }
    // Converts units and compares the result with expected; the 8 spare bytes let any longer
    // output show up as a mismatch instead of being cut off unseen.
    auto writes = [&](std::u16string_view units, std::string_view expected) {
        std::string bytes(expected.size() + 8, '\0');
        const char* in = reinterpret_cast<const char*>(units.data());
        std::size_t inLeft = units.size() * 2;
        char* out = bytes.data();
        std::size_t outLeft = bytes.size();
        return converter.Run(in, inLeft, out, outLeft) &&
               std::string_view(bytes.data(), bytes.size() - outLeft) == expected;
    };
    std::u16string all;
    std::string expected;
    // Gathers every code point that has one candidate code, with its expected two bytes, so that a
    // single conversion can check them all.
    for (unsigned u = 0; u < codes.size(); ++u) {
        if (codes[u] == kShared) {
            codes[u] = 0;
        } else if (codes[u] != 0) {
            all += static_cast<char16_t>(u);
            expected += static_cast<char>(codes[u] >> 8);
            expected += static_cast<char>(codes[u] & 0xFF);
        }
    }
    // ASCII must map to itself, and one pass over all characters usually confirms the rest at once.
    std::u16string ascii;
    for (char16_t c = 0; c < 0x80; ++c) {
        ascii += c;
    }
    std::string asciiBytes;
    for (int c = 0; c < 0x80; ++c) {
        asciiBytes += static_cast<char>(c);
    }
    // Transcode copies ASCII bytes unchanged, so a converter that writes ASCII differently makes
    // the whole table unusable.
    if (!writes(ascii, asciiBytes)) {
        return false;
    }
    // When the batch check fails, each code point is checked on its own, and those whose output
    // differs lose their entry.
    if (!writes(all, expected)) {
        for (const char16_t u : all) {
            const char code[] = {static_cast<char>(codes[u] >> 8), static_cast<char>(codes[u] & 0xFF)};
            if (!writes(std::u16string_view(&u, 1), std::string_view(code, 2))) {
                codes[u] = 0;
            }
        }
    }
    tables.fromUnicode = std::move(codes);
    return true;
}

const GbkTables& Tables() {
    // A function-local static is initialised once, on the first call, even with concurrent
    // callers; a failed build is kept as empty tables, so it is not retried.
    static const GbkTables tables = [] {
        GbkTables built;
        if (!FillToUnicode(built) || !FillFromUnicode(built)) {
            built = GbkTables{};
        }
        return built;
    }();
    return tables;
}

// Copies ASCII bytes eight at a time while there are; returns the count copied.
std::size_t CopyAscii(const unsigned char* in, std::size_t left, char* out) {
    std::size_t n = 0;
    // n never exceeds left, so left - n cannot wrap around; memcpy reads the word without any
    // alignment requirement.
    while (left - n >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, in + n, 8);
        if (word & kHighBits) {
            break;
        }
        std::memcpy(out + n, &word, 8);
        n += 8;
    }
    // Finishes byte by byte. For example, with left = 11 and byte 9 at 0x80 or above, the word
    // loop copies 8 bytes, this loop copies byte 8, and the function returns 9.
    while (n < left && in[n] < 0x80) {
        out[n] = static_cast<char>(in[n]);
        ++n;
    }
    return n;
}

// Copies the ASCII runs of the input and hands every other character to convert(in, size, i, out), which
// writes it and moves i and out past it, or returns false to give the text up.
template <typename Convert>
bool Transcode(std::string_view input, std::string& output, std::size_t capacity, Convert convert) {
    // capacity must bound the whole output, because convert writes through a raw pointer; the
    // string is trimmed to the bytes actually written at the end.
    output.resize(capacity);
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t size = input.size();
    char* out = output.data();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t ascii = CopyAscii(in + i, size - i, out);
        i += ascii;
        out += ascii;
        // After CopyAscii, a byte left at i is at 0x80 or above, so convert only ever sees
        // non-ASCII characters.
        if (i < size && !convert(in, size, i, out)) {
            return false;
        }
    }
    output.resize(static_cast<std::size_t>(out - output.data()));
    return true;
}

} // namespace

bool TryGbkToUtf8(std::string_view gbk, std::string& utf8) {
    const GbkTables& tables = Tables();
    if (!tables.Usable()) {
        return false;
    }
    auto convert = [&tables](const unsigned char* in, std::size_t size, std::size_t& i, char*& out) {
        const unsigned lead = in[i];
        // Refuses a lead byte outside the range, a lead byte that is the last byte of the text, or
        // a second byte that is not a trail byte.
        if (lead < kFirstLead || lead > kLastLead || i + 1 == size || !IsTrail(in[i + 1])) {
            return false;
        }
        const unsigned u = tables.toUnicode[CodeIndex(lead, in[i + 1])];
        // Entry 0 (no character) falls under the < 0x80 test; u never exceeds 0xFFFF because the
        // table holds char16_t.
        if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF)) {
            return false;
        }
        // Since u is at least 0x80, it needs two or three UTF-8 bytes; for example, 0x4E2D becomes
        // E4 B8 AD.
        if (u < 0x800) {
            *out++ = static_cast<char>(0xC0 | (u >> 6));
        } else {
            *out++ = static_cast<char>(0xE0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
        i += 2;
        return true;
    };
    // Each two-byte code becomes at most three UTF-8 bytes and ASCII stays one byte, so one and a
    // half times the input size is enough.
    return Transcode(gbk, utf8, gbk.size() + gbk.size() / 2, convert);
}

bool TryUtf8ToGbk(std::string_view utf8, std::string& gbk) {
    const GbkTables& tables = Tables();
    if (!tables.Usable()) {
        return false;
    }
    // Well-formed two- and three-byte sequences only.
    auto convert = [&tables](const unsigned char* in, std::size_t size, std::size_t& i, char*& out) {
        const unsigned c = in[i];
        unsigned u = 0;
        // A lead byte of 0xC2 or above excludes overlong two-byte forms; a lead byte of 0xF0 or
        // above (four bytes) and stray continuation bytes fall through to the refusal below.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
            u = (c & 0x1F) << 6 | (in[i + 1] & 0x3F);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < size && (in[i + 1] & 0xC0) == 0x80 &&
                   (in[i + 2] & 0xC0) == 0x80) {
            u = (c & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F);
            // Overlong three-byte forms and encoded surrogates are refused.
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) {
                return false;
            }
            i += 3;
        } else {
            return false;
        }
        // u never exceeds 0xFFFF here, so the index stays inside the 0x10000-entry table.
        const std::uint16_t code = tables.fromUnicode[u];
        if (code == 0) {
            return false;
        }
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
        return true;
    };
    // Two- and three-byte UTF-8 characters both become two GBK bytes and ASCII stays one byte, so
    // the output never grows beyond the input size.
    return Transcode(utf8, gbk, utf8.size(), convert);
}

} // namespace xml
