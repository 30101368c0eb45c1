/*
 * Converts text between encodings, identified by name or by numeric code page, and supplies small
 * UTF-8, UTF-16 and UTF-32 codecs. GetCodePage resolves a name through a sorted table. IconvName
 * turns the number into an iconv encoding name, and OpenConverter fetches a per-thread cached
 * descriptor for it. RunIconv drives iconv and asks a callback what to write for each sequence it
 * cannot convert. MultiByteToWide and WideToMultiByte both go through UTF-16LE, so any byte
 * encoding reaches any other in two steps, while CTextConverter::Convert picks between that path
 * and the hand-written UTF-32 codecs.
 */
#include "xml/XmlEncoding.h"

#include "xml/XmlGbkCodec.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <map>
#include <utility>

namespace xml {
namespace {

// char16_t buffers are reinterpreted as raw bytes and handed to iconv under the name "UTF-16LE",
// so the byte order only matches on little-endian hosts and the build stops elsewhere.
static_assert(std::endian::native == std::endian::little, "UTF-16 units are passed to iconv as UTF-16LE");

// One alias of an encoding; several aliases can map to the same code page.
struct EncodingName {
    // Lower-case alias. The array must stay in plain byte order of these strings because
    // GetCodePage binary-searches it, e.g. "437" comes before "_iso-2022-jp" since '4' is below
    // '_'.
    const char* name;
    int codePage;
};

// Encoding names (lower case), sorted by name.
constexpr EncodingName kEncodingNames[] = {
    {"437", 437},
    {"_iso-2022-jp", 50221},
    {"_iso-2022-jp$sio", 50222},
    {"ansi_x3.4-1968", 20127},
    {"ansi_x3.4-1986", 20127},
    {"arabic", 28596},
    {"ascii", 20127},
    {"asmo-708", 708},
    {"big5", 950},
    {"chinese", 936},
    {"cn-big5", 950},
    {"cn-gb", 936},
    {"codepage437", 437},
    {"cp1026", 1026},
    {"cp1256", 1256},
    {"cp367", 20127},
    {"cp437", 437},
    {"cp500", 775},
    {"cp819", 28591},
    {"cp852", 852},
    {"cp866", 866},
    {"cp870", 870},
    {"csascii", 20127},
    {"csbig5", 950},
    {"cseuckr", 51949},
    {"cseucpkdfmtjapanese", 51932},
    {"csgb2312", 936},
    {"csgb231280", 936},
    {"csiso", 28593},
    {"csiso2022jp", 50221},
    {"csiso2022kr", 50225},
    {"csiso58gb231280", 936},
    {"csisolatin2", 28592},
    {"csisolatin4", 28594},
    {"csisolatin5", 28595},
    {"csisolatinarabic", 28596},
    {"csisolatincyrillic", 28595},
    {"csisolatingreek", 28597},
    {"csisolatinhebrew", 28598},
    {"cskoi8r", 20866},
    {"csksc56011987", 949},
    {"cspc8", 437},
    {"csshiftjis", 932},
    {"csunicode11utf7", 65000},
    {"cswindows31j", 932},
    {"cyrillic", 28595},
    {"dos-720", 720},
    {"dos-862", 862},
    {"dos-874", 874},
    {"ebcdic-cp-us", 37},
    {"ecma-114", 28596},
    {"ecma-118", 28597},
    {"elot_928", 28597},
    {"euc-cn", 51936},
    {"euc-jp", 51932},
    {"euc-kr", 949},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"gb2312", 936},
    {"gb2312-80", 936},
    {"gb231280", 936},
    {"gb_2312-80", 936},
    {"gbk", 936},
    {"greek", 28597},
    {"greek8", 28597},
    {"hebrew", 28598},
    {"hz-gb-2312", 52936},
    {"ibm367", 20127},
    {"ibm437", 437},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm819", 28591},
    {"ibm850", 850},
    {"ibm852", 852},
    {"ibm857", 857},
    {"ibm861", 861},
    {"ibm866", 866},
    {"ibm869", 869},
    {"iso-2022-jp", 50220},
    {"iso-2022-kr", 50225},
    {"iso-8859-1", 28591},
    {"iso-8859-11", 874},
    {"iso-8859-15", 28605},
    {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"iso-8859-8-i", 38598},
    {"iso-8859-9", 28599},
    {"iso-ir-100", 28591},
    {"iso-ir-101", 28592},
    {"iso-ir-109", 28593},
    {"iso-ir-110", 28594},
    {"iso-ir-126", 28597},
    {"iso-ir-127", 28596},
    {"iso-ir-138", 28598},
    {"iso-ir-144", 28595},
    {"iso-ir-148", 28599},
    {"iso-ir-149", 949},
    {"iso-ir-58", 936},
    {"iso-ir-6", 1252},
    {"iso-ir-6us", 20127},
    {"iso646-us", 20127},
    {"iso8859-1", 28591},
    {"iso8859-2", 28592},
    {"iso_646.irv:1991", 20127},
    {"iso_8859-1", 28591},
    {"iso_8859-15", 28605},
    {"iso_8859-1:1987", 28591},
    {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593},
    {"iso_8859-4", 28594},
    {"iso_8859-4:1988", 28594},
    {"iso_8859-5", 28595},
    {"iso_8859-5:1988", 28595},
    {"iso_8859-6", 28596},
    {"iso_8859-6:1987", 28596},
    {"iso_8859-7", 28597},
    {"iso_8859-7:1987", 28597},
    {"iso_8859-8", 28598},
    {"iso_8859-8-i", 1255},
    {"iso_8859-8:1988", 28598},
    {"iso_8859-9", 28599},
    {"iso_8859-9:1989", 28599},
    {"johab", 1361},
    {"koi", 20866},
    {"koi8", 20866},
    {"koi8-r", 20866},
    {"koi8-ru", 21866},
    {"koi8-u", 21866},
    {"koi8r", 20866},
    {"korean", 949},
    {"ks_c_5601", 949},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601-1989", 949},
    {"ks_c_5601_1987", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"l1", 28591},
    {"l2", 28592},
    {"l3", 28593},
    {"l4", 28594},
    {"l5", 28595},
    {"l9", 28605},
    {"latin1", 28591},
    {"latin2", 28592},
    {"latin3", 28593},
    {"latin4", 28594},
    {"latin5", 28599},
    {"latin9", 28605},
    {"logical", 38598},
    {"macintosh", 10000},
    {"ms_kanji", 932},
    {"shift-jis", 932},
    {"shift_jis", 932},
    {"tis-620", 874},
    {"unicode", 1200},
    {"unicode-1-1-utf-7", 65000},
    {"unicode-1-1-utf-8", 65001},
    {"unicode-2-0-utf-8", 65001},
    {"unicodefffe", 1201},
    {"us", 1252},
    {"us-ascii", 20127},
    {"utf-16", 1200},
    {"utf-7", 65000},
    {"utf-8", 65001},
    {"visual", 28598},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"windows-874", 874},
    {"x-ansi", 1252},
    {"x-chinese-cns", 20000},
    {"x-chinese-eten", 20002},
    {"x-cp1250", 1250},
    {"x-cp1251", 1251},
    {"x-ebcdic-arabic", 420},
    {"x-ebcdic-cp-us-euro", 1140},
    {"x-ebcdic-cyrillicrussian", 20880},
    {"x-ebcdic-cyrillicserbianbulgarian", 21025},
    {"x-ebcdic-denmarknorway", 20277},
    {"x-ebcdic-denmarknorway-euro", 1142},
    {"x-ebcdic-finlandsweden", 20278},
    {"x-ebcdic-finlandsweden-euro", 1143},
    {"x-ebcdic-france", 1143},
    {"x-ebcdic-france-euro", 1147},
    {"x-ebcdic-germany", 20273},
    {"x-ebcdic-germany-euro", 1143},
    {"x-ebcdic-greek", 20423},
    {"x-ebcdic-greekmodern", 875},
    {"x-ebcdic-hebrew", 20424},
    {"x-ebcdic-icelandic", 20873},
    {"x-ebcdic-icelandic-euro", 1149},
    {"x-ebcdic-international-euro", 1148},
    {"x-ebcdic-italy", 20280},
    {"x-ebcdic-italy-euro", 1144},
    {"x-ebcdic-japaneseandjapaneselatin", 50939},
    {"x-ebcdic-japaneseandkana", 50930},
    {"x-ebcdic-japaneseanduscanada", 50933},
    {"x-ebcdic-japanesekatakana", 20290},
    {"x-ebcdic-koreanandkoreanextended", 50933},
    {"x-ebcdic-koreanextended", 20833},
    {"x-ebcdic-simplifiedchinese", 50935},
    {"x-ebcdic-spain", 20284},
    {"x-ebcdic-spain-euro", 1145},
    {"x-ebcdic-thai", 20838},
    {"x-ebcdic-traditionalchinese", 50937},
    {"x-ebcdic-turkish", 20905},
    {"x-ebcdic-uk", 20285},
    {"x-ebcdic-uk-euro", 1146},
    {"x-euc", 51932},
    {"x-euc-cn", 51936},
    {"x-euc-jp", 51932},
    {"x-europa", 29001},
    {"x-ia5", 20105},
    {"x-ia5-german", 20106},
    {"x-ia5-norwegian", 20108},
    {"x-ia5-swedish", 20107},
    {"x-iscii-as", 57006},
    {"x-iscii-be", 57003},
    {"x-iscii-de", 57002},
    {"x-iscii-gu", 57010},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-or", 57007},
    {"x-iscii-pa", 57011},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-mac-arabic", 10004},
    {"x-mac-ce", 10029},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-cyrillic", 10007},
    {"x-mac-greek", 10006},
    {"x-mac-hebrew", 10005},
    {"x-mac-icelandic", 10079},
    {"x-mac-japanese", 10001},
    {"x-mac-korean", 10003},
    {"x-mac-turkish", 10081},
    {"x-ms-cp932", 932},
    {"x-sjis", 932},
    {"x-unicode-2-0-utf-7", 65000},
    {"x-unicode-2-0-utf-8", 65001},
    {"x-x-big5", 950},
};

// Explicit cases win first, then numeric ranges, then a "CP" prefix; e.g. 28605 is listed
// explicitly because it lies outside the 28591..28599 range handled below.
std::string IconvName(int codePage) {
    switch (codePage) {
    case kAnsiCodePage:
        return "CP936";
    case kCodePageUtf8:
        return "UTF-8";
    case kCodePageUtf16:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 65000:
        return "UTF-7";
    case 37:
        return "IBM037";
    case 500:
        return "IBM500";
    case 708:
        return "ASMO-708";
    case 870:
        return "IBM870";
    case 875:
        return "IBM875";
    case 1026:
        return "IBM1026";
    case 1361:
        return "JOHAB";
    case 10000:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 10079:
        return "MAC-IS";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28605:
        return "ISO-8859-15";
    case 38598:
        return "ISO-8859-8";
    case 50220:
    case 50221:
    case 50222:
        return "ISO-2022-JP";
    case 50225:
        return "ISO-2022-KR";
    case 51932:
        return "EUC-JP";
    case 51936:
        return "EUC-CN";
    case 51949:
        return "EUC-KR";
    default:
        break;
    }
    // 28591..28599 become ISO-8859-1..9, e.g. 28597 - 28590 = 7 gives "ISO-8859-7".
    if (codePage >= 28591 && codePage <= 28599) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    // Zero-padded to five digits, e.g. 1147 gives "IBM01147".
    if (codePage >= 1140 && codePage <= 1149) {
        return "IBM0" + std::to_string(codePage);
    }
    // Drops the leading 20000, e.g. 20285 gives "IBM285" and 21025 gives "IBM1025"; 20866 and
    // 21866 lie in this range but were already returned by the switch.
    if (codePage > 20200 && codePage < 22000) {
        return "IBM" + std::to_string(codePage - 20000);
    }
    // e.g. 1252 gives "CP1252"; iconv_open may reject such a name, which OpenConverter handles.
    return "CP" + std::to_string(codePage);
}

// Conversion descriptors are kept per thread and per direction.
class IconvCache {
public:
    // Runs when the owning thread ends, since the only instance is the thread_local in
    // OpenConverter.
    ~IconvCache() {
        for (auto& [key, cd] : m_open) {
            iconv_close(cd);
        }
    }
    // Opens lazily and keeps whatever iconv_open returned, including (iconv_t)-1, so a failing
    // pair is not reopened on later calls from the same thread.
    iconv_t Get(const std::string& to, const std::string& from) {
        const auto key = std::make_pair(to, from);
        auto it = m_open.find(key);
        if (it == m_open.end()) {
            it = m_open.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        }
        return it->second;
    }

private:
    // Key is (target iconv name, source iconv name).
    std::map<std::pair<std::string, std::string>, iconv_t> m_open;
};

iconv_t OpenConverter(int to, int from) {
    // A descriptor carries shift state between calls, so each thread keeps its own set and no
    // locking is needed.
    thread_local IconvCache cache;
    iconv_t cd = cache.Get(IconvName(to), IconvName(from));
    // The retry replaces only the side that is not kCodePageUtf16 with the ANSI code page, e.g.
    // (UTF-16LE, CP57006) is retried as (UTF-16LE, CP936).
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // a code page iconv does not know is read as the ANSI code page
        cd = cache.Get(IconvName(to == kCodePageUtf16 ? to : kAnsiCodePage),
                       IconvName(from == kCodePageUtf16 ? from : kAnsiCodePage));
    }
    // The fallback result is not checked again here.
    return cd;
}

// Runs iconv over the input; at each sequence it cannot convert, skip(in, left) gives the bytes to skip
// and the replacement to write.
template <typename Skip>
std::string RunIconv(iconv_t cd, std::string_view input, Skip skip) {
    // Starts at twice the input plus 16 bytes and doubles on E2BIG, so short inputs rarely need a
    // resize.
    std::string out(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    // Resets the shift state, because the cached descriptor may hold state left over from an
    // earlier conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    for (;;) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        // Once all input is consumed, a call with null input flushes any pending shift sequence.
        const std::size_t rc = inLeft ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                      : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        // Saved at once, because later calls such as resize may overwrite errno.
        const int error = errno;
        // Tracked as an offset rather than a pointer, since resizing out moves its buffer; outPtr
        // is rebuilt from it at the top of each pass.
        used = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) {
                // The final flush must also fit; if it fails, the buffer is doubled and the loop
                // repeats, which reaches this flush again with no input left.
                if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
                    used = out.size() - outLeft;
                    break;
                }
                out.resize(out.size() * 2);
            }
            continue;
        }
        // Output space ran out mid-conversion; input already consumed stays consumed and
        // conversion resumes after the growth.
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // Any other failure with no input left ends the loop, keeping what was written.
        if (inLeft == 0) {
            break;
        }
        // An invalid or incomplete sequence: the callback says how many input bytes to drop and
        // what to emit in their place, so the conversion never aborts on bad data.
        const auto [bytes, replacement] = skip(in, inLeft);
        // Grows enough that the replacement always fits even after a small buffer.
        if (out.size() - used < replacement.size()) {
            out.resize(out.size() * 2 + replacement.size());
        }
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        in += bytes;
        inLeft -= bytes;
    }
    // Trims the spare capacity so the string holds exactly the converted bytes.
    out.resize(used);
    return out;
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

// Returns 0 for an empty name, kCodePageUtf32 for names starting with upper-case "UTF-32", -1 for
// unknown names or names of 100 characters or more, and otherwise the table value, e.g. "Latin1"
// is lowered to "latin1" and yields 28591.
int GetCodePage(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    // This prefix test is case-sensitive and runs before lower-casing, so "UTF-32BE" matches while
    // "utf-32" goes on to the table lookup.
    if (name.substr(0, 6) == "UTF-32") {
        return kCodePageUtf32;
    }
    if (name.size() >= 100) {
        return -1;
    }
    std::string lower(name);
    // Only ASCII letters are folded: adding 32 moves 'A'..'Z' onto 'a'..'z'.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    const auto* end = std::end(kEncodingNames);
    // lower_bound only finds the first entry not below the name, so the exact comparison on the
    // next line decides whether it is a match.
    const auto* hit =
        std::lower_bound(std::begin(kEncodingNames), end, lower,
                         [](const EncodingName& e, const std::string& n) { return e.name < n; });
    return hit != end && hit->name == lower ? hit->codePage : -1;
}

// Unknown names never count as different. An empty name stands for whatever GetACP returns, so ""
// and "GBK" differ only when that value is not 936.
bool EncodingsDiffer(std::string_view a, std::string_view b) {
    int first = GetCodePage(a);
    int second = GetCodePage(b);
    if (first == -1 || second == -1) {
        return false;
    }
    first = first ? first : GetACP();
    second = second ? second : GetACP();
    return first != second;
}

std::u16string MultiByteToWide(std::string_view text, int codePage) {
    if (codePage == 0) {
        codePage = GetACP();
    }
    // The replacement is written as the two raw bytes of this char16_t, which are little-endian as
    // the static_assert requires.
    const char16_t replacement = codePage == kCodePageUtf8 ? u'\uFFFD' : u'?';
    const std::string bytes =
        RunIconv(OpenConverter(kCodePageUtf16, codePage), text, [&](const char*, std::size_t) {
            // Skips one input byte per failure, so each bad byte of a sequence yields its own
            // replacement unit.
            return std::make_pair(std::size_t(1),
                                  std::string_view(reinterpret_cast<const char*>(&replacement), 2));
        });
    // Halving drops an odd trailing byte, which a valid UTF-16LE result never has.
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    return wide;
}

// *lost is only ever set to true here, never cleared, so callers must reset it beforehand; a UTF-8
// target gets U+FFFD and does not touch it.
std::string WideToMultiByte(std::u16string_view text, int codePage, bool* lost) {
    if (codePage == 0) {
        codePage = GetACP();
    }
    const bool toUtf8 = codePage == kCodePageUtf8;
    const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return RunIconv(OpenConverter(codePage, kCodePageUtf16), bytes, [&](const char* in, std::size_t left) {
        char16_t unit = 0;
        char16_t next = 0;
        std::memcpy(&unit, in, 2);
        // next is read only when a whole second unit remains; otherwise it stays 0, which is never
        // a low surrogate.
        if (left >= 4) {
            std::memcpy(&next, in + 2, 2);
        }
        const std::size_t skip =
            IsHighSurrogate(unit) && IsLowSurrogate(next) ? 4 : std::min<std::size_t>(2, left);
        if (toUtf8) {
            // The three bytes are U+FFFD in UTF-8.
            return std::make_pair(skip, std::string_view("\xEF\xBF\xBD"));
        }
        if (lost) {
            *lost = true;
        }
        return std::make_pair(skip, std::string_view("?"));
    });
}

// Unknown names fall back to 0, the ANSI code page. Returns the result length in target units and
// stores it in m_capacity. With a null target nothing is written, which lets a caller size a
// buffer first. m_lostChars is reset here so WideToMultiByte can only raise it.
int CTextConverter::Convert(void* target) {
    int to = GetCodePage(m_to);
    int from = GetCodePage(m_from);
    to = to == -1 ? 0 : to;
    from = from == -1 ? 0 : from;
    m_lostChars = false;
    std::string bytes;        // result in bytes of the target encoding
    std::size_t unitSize = 1; // of the target encoding
    // Appends the code point as four raw bytes in host order.
    auto put32 = [&](int codePoint) {
        const char32_t unit = static_cast<char32_t>(codePoint);
        bytes.append(reinterpret_cast<const char*>(&unit), 4);
    };
    if (from == kCodePageUtf32) {
        const auto* units = static_cast<const char32_t*>(m_source);
        // Only UTF-8 and UTF-16 targets produce output from UTF-32 input; the target test sits in
        // the loop condition.
        for (int i = 0; i < m_sourceLength && (to == kCodePageUtf8 || to == kCodePageUtf16); ++i) {
            const int codePoint = static_cast<int>(units[i]);
            if (to == kCodePageUtf8) {
                char buffer[4];
                int count = 0;
                EncodeUtf8(codePoint, buffer, count);
                bytes.append(buffer, count);
            } else {
                char16_t buffer[2];
                int count = 0;
                EncodeUtf16(codePoint, buffer, count);
                bytes.append(reinterpret_cast<const char*>(buffer), count * 2);
            }
        }
        unitSize = to == kCodePageUtf16 ? 2 : 1;
    } else if (from == kCodePageUtf16) {
        const auto* units = static_cast<const char16_t*>(m_source);
        if (to == kCodePageUtf32) {
            unitSize = 4;
            // DecodeUtf16 advances p by one or two units, and an unpaired surrogate at the end
            // comes back as -1, written as '?'.
            for (const char16_t* p = units; p < units + m_sourceLength;) {
                const int codePoint = DecodeUtf16(p, units + m_sourceLength);
                put32(codePoint == -1 ? '?' : codePoint);
            }
        } else {
            // Loss is tracked only for non-UTF-8 targets, since the UTF-8 callback never sets it.
            bytes = WideToMultiByte(std::u16string_view(units, m_sourceLength), to,
                                    to == kCodePageUtf8 ? nullptr : &m_lostChars);
            // In this branch only, a result longer than m_capacity + 1 bytes is not copied:
            // m_capacity becomes 0 and 0 is returned, e.g. capacity 10 with a 12-byte result.
            if (target && bytes.size() > static_cast<std::size_t>(m_capacity) + 1) {
                m_capacity = 0;
                return 0;
            }
        }
    } else {
        const std::string_view text(static_cast<const char*>(m_source), m_sourceLength);
        if (to == kCodePageUtf16) {
            const std::u16string wide = MultiByteToWide(text, from);
            bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
            unitSize = 2;
        } else if (to == kCodePageUtf32) {
            unitSize = 4;
            // Only a UTF-8 source is decoded here; for other sources the loop condition is false
            // and the result is empty.
            for (const char* p = text.data(); from == kCodePageUtf8 && p < text.data() + text.size();) {
                const int codePoint = DecodeUtf8(p, text.data() + text.size());
                put32(codePoint == -1 ? '?' : codePoint);
            }
        } else {
            // Byte-to-byte conversion goes through UTF-16, so bytes invalid in the source become
            // '?' or U+FFFD before the target step.
            bytes = WideToMultiByte(MultiByteToWide(text, from), to,
                                    to == kCodePageUtf8 ? nullptr : &m_lostChars);
        }
    }
    if (target) {
        std::memcpy(target, bytes.data(), bytes.size());
    }
    // Converts bytes to units, e.g. 6 bytes of UTF-16 give 3.
    m_capacity = static_cast<int>(bytes.size() / unitSize);
    return m_capacity;
}

// The GBK codec is tried first and reports no loss on success; otherwise the text goes through
// iconv to the ANSI code page (0 means GetACP).
std::string ConvertUtf8ToAnsi(std::string_view utf8, bool* lost) {
    std::string ansi;
    if (TryUtf8ToGbk(utf8, ansi)) {
        if (lost) {
            *lost = false;
        }
        return ansi;
    }
    bool lostChars = false;
    ansi = WideToMultiByte(MultiByteToWide(utf8, kCodePageUtf8), 0, &lostChars);
    if (lost) {
        *lost = lostChars;
    }
    return ansi;
}

// Same order as ConvertUtf8ToAnsi: GBK codec first, then iconv from the ANSI code page.
std::string ConvertAnsiToUtf8(std::string_view ansi) {
    std::string utf8;
    if (TryGbkToUtf8(ansi, utf8)) {
        return utf8;
    }
    return WideToMultiByte(MultiByteToWide(ansi, 0), kCodePageUtf8, nullptr);
}

// Advances cursor past the bytes read and returns -1 on a bad lead byte, a truncated sequence or a
// continuation byte without its top bit. E4 B8 AD: bit 5 set and bit 4 clear give two continuation
// bytes and value 4, then (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D = 0x4E2D.
int DecodeUtf8(const char*& cursor, const char* end) {
    const unsigned char lead = static_cast<unsigned char>(*cursor++);
    if (lead < 0x80) {
        return lead;
    }
    int following = 0;
    int value = 0;
    if (!(lead & 0x20)) {
        following = 1;
        value = lead & 0x1F;
    } else if (!(lead & 0x10)) {
        following = 2;
        value = lead & 0x0F;
    } else if (!(lead & 0x08)) {
        following = 3;
        value = lead & 0x07;
    } else {
        return -1;
    }
    for (int i = 0; i < following; ++i) {
        if (cursor >= end || !(static_cast<unsigned char>(*cursor) & 0x80)) {
            return -1;
        }
        value = (value << 6) | (static_cast<unsigned char>(*cursor++) & 0x3F);
    }
    return value;
}

// Returns -1 when a surrogate is the last unit or is followed by 0. D83D DE00 combines as
// (0x3D<<10 | 0x200) + 0x10000 = 0x1F600.
int DecodeUtf16(const char16_t*& cursor, const char16_t* end) {
    const char16_t unit = *cursor++;
    if (unit < 0xD800 || unit > 0xDFFF) {
        return unit;
    }
    if (cursor >= end || *cursor == 0) {
        return -1;
    }
    const char16_t second = *cursor++;
    return (((unit & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
}

// Writes at target + count and advances count; with a null target only count grows, which
// ConvertUtf16ToUtf8 uses to measure a code point. 0x4E2D gives E4 B8 AD.
void EncodeUtf8(int codePoint, char* target, int& count) {
    char bytes[4];
    int n = 0;
    const unsigned cp = static_cast<unsigned>(codePoint);
    if (cp <= 0x7F) {
        bytes[n++] = static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        bytes[n++] = static_cast<char>(0xC0 | ((cp >> 6) & 0x1F));
        bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        bytes[n++] = static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
        bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    if (target) {
        std::memcpy(target + count, bytes, n);
    }
    count += n;
}

// count is in UTF-16 units. 0x1F600 gives 0xF600 >> 10 = 0x3D, so D83D, and 0x1F600 & 0x3FF =
// 0x200, so DE00.
void EncodeUtf16(int codePoint, char16_t* target, int& count) {
    const unsigned cp = static_cast<unsigned>(codePoint);
    if (cp > 0xFFFF) {
        if (target) {
            target[count] = static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
            target[count + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
        count += 2;
        return;
    }
    if (target) {
        target[count] = static_cast<char16_t>(cp);
    }
    count += 1;
}

// Scans until length or a NUL byte. *count gets the number of multi-byte sequences seen, including
// a failing one, e.g. "a" followed by C3 A9 returns true with count 1.
bool IsValidUtf8(const char* text, int length, int* count) {
    int sequences = 0;
    const char* end = text + length;
    for (const char* p = text; p < end && *p;) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            ++sequences;
            if (DecodeUtf8(p, end) == -1) {
                if (count) {
                    *count = sequences;
                }
                return false;
            }
        } else {
            ++p;
        }
    }
    if (count) {
        *count = sequences;
    }
    return true;
}

// source must be NUL-terminated. With a null target capacity is ignored and the return is the full
// UTF-8 size without terminator. Otherwise conversion stops before a code point that would not fit
// whole, and the terminator is added only if a byte is left.
int ConvertUtf16ToUtf8(char* target, const char16_t* source, int capacity) {
    int written = 0;
    const char16_t* end = source;
    while (*end) {
        ++end;
    }
    for (const char16_t* p = source; p < end;) {
        int codePoint = DecodeUtf16(p, end);
        codePoint = codePoint == -1 ? '?' : codePoint;
        int size = 0;
        EncodeUtf8(codePoint, nullptr, size);
        if (target && written + size > capacity) {
            break;
        }
        EncodeUtf8(codePoint, target, written);
    }
    if (target && written < capacity) {
        target[written] = '\0';
    }
    return written;
}

// Conversion stops after a decoded 0, which is itself written. With a null target the return is
// the number of UTF-16 units; with a target it is the number of source bytes consumed.
int ConvertUtf8ToUtf16(char16_t* target, const char* source, int length) {
    int units = 0;
    const char* end = source + length;
    const char* p = source;
    while (p < end) {
        int codePoint = DecodeUtf8(p, end);
        codePoint = codePoint == -1 ? '?' : codePoint;
        EncodeUtf16(codePoint, target, units);
        if (codePoint == 0) {
            break;
        }
    }
    return target ? static_cast<int>(p - source) : units;
}

std::string GetSystemErrorText() {
    std::string message = std::strerror(errno);
    // find_first_of returns npos when there is no line break, so min caps the message at 99
    // characters.
    message = message.substr(0, std::min<std::size_t>(message.find_first_of("\r\n"), 99));
    return message;
}

} // namespace xml
