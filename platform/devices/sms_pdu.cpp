/*
 * Builds and parses GSM SMS-SUBMIT PDUs in UCS-2, and converts between UTF-8 and UTF-16.
 * encodeSubmit turns the text into UTF-16 units and splits them with splitUnits. For each part it
 * assembles the TPDU bytes: the first octet, the address from appendAddress, the protocol and
 * coding bytes, and user data with an optional concatenation header. hexOf then writes those bytes
 * as text. decodeSubmit works the other way: bytesOf parses the hex, then a cursor walks the
 * fields in order and checks every length against the buffer. Both converters reject malformed
 * input instead of replacing it.
 */
#include "devices/sms_pdu.h"

#include <cctype>

namespace zv::sms {
namespace {

// The low two bits of the first octet give the message type (01 is SMS-SUBMIT); bit 0x40 marks
// user data that begins with a header.
constexpr std::uint8_t kSubmit = 0x01;
constexpr std::uint8_t kUserDataHeader = 0x40;
// Data coding 0x08 is UCS-2. Type of address 0x91 is an international number and 0x81 an unknown
// one.
constexpr std::uint8_t kUcs2 = 0x08;
constexpr std::uint8_t kInternational = 0x91;
constexpr std::uint8_t kUnknownNumbering = 0x81;

// Writes the high nibble first, in upper-case hex.
void appendHex(std::string& out, std::uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes)
        appendHex(out, b);
    return out;
}

// Accepts upper- or lower-case hex digits. An odd length or any non-hex character gives nullopt,
// and empty hex gives an empty vector.
std::optional<std::vector<std::uint8_t>> bytesOf(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Address field: digit count, type, digits as swapped semi-octets padded with F.
void appendAddress(std::vector<std::uint8_t>& out, std::string_view number) {
    const bool international = number.starts_with('+');
    if (international)
        number.remove_prefix(1);
    out.push_back(static_cast<std::uint8_t>(number.size()));
    out.push_back(international ? kInternational : kUnknownNumbering);
    for (std::size_t i = 0; i < number.size(); i += 2) {
        const int low = number[i] - '0';
        const int high = i + 1 < number.size() ? number[i + 1] - '0' : 0x0F;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
}

// Splits UTF-16 units into parts, never between the two halves of a surrogate pair.
std::vector<std::u16string_view> splitUnits(std::u16string_view units) {
    if (units.size() <= kSingleUnits)
        return {units};
    std::vector<std::u16string_view> parts;
    while (!units.empty()) {
        std::size_t take = std::min(units.size(), kPartUnits);
        if (take < units.size() && units[take - 1] >= 0xD800 && units[take - 1] <= 0xDBFF)
            --take;
        parts.push_back(units.substr(0, take));
        units.remove_prefix(take);
    }
    return parts;
}

} // namespace

// The "+" does not count toward the 20-digit limit; an empty number or a lone "+" fails.
bool isValidNumber(std::string_view number) {
    if (number.starts_with('+'))
        number.remove_prefix(1);
    if (number.empty() || number.size() > 20)
        return false;
    for (char c : number)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::vector<SubmitPdu> encodeSubmit(std::string_view number, std::string_view utf8Text,
                                    std::uint8_t reference) {
    // Validation comes before any part is built, so a failure returns an empty vector and never a
    // partial one.
    const auto units = utf8ToUtf16(utf8Text);
    if (!isValidNumber(number) || !units)
        return {};
    const auto pieces = splitUnits(*units);
    // The header stores the part count in one byte, which sets the limit of 255 parts.
    if (pieces.size() > kMaxParts)
        return {};
    std::vector<SubmitPdu> pdus;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool concatenated = pieces.size() > 1;
        std::vector<std::uint8_t> tpdu{
            static_cast<std::uint8_t>(kSubmit | (concatenated ? kUserDataHeader : 0)),
            0x00}; // the modem sets the message reference
        appendAddress(tpdu, number);
        tpdu.push_back(0x00); // protocol identifier
        tpdu.push_back(kUcs2);
        std::vector<std::uint8_t> userData;
        // Concatenation header: header length 5, element id 00 (8-bit reference), element length
        // 3, then the reference, the total number of parts and this part's number counted from 1.
        if (concatenated)
            userData = {0x05,
                        0x00,
                        0x03,
                        reference,
                        static_cast<std::uint8_t>(pieces.size()),
                        static_cast<std::uint8_t>(i + 1)};
        // Each unit goes out big-endian, high byte first.
        for (char16_t unit : pieces[i]) {
            userData.push_back(static_cast<std::uint8_t>(unit >> 8));
            userData.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        }
        // For UCS-2 the user data length counts octets, header included: a full part has 6 + 67 ×
        // 2 = 140.
        tpdu.push_back(static_cast<std::uint8_t>(userData.size()));
        tpdu.insert(tpdu.end(), userData.begin(), userData.end());
        // The leading "00" is an empty service-centre field, so the stored length is the hex
        // length divided by 2, minus 1.
        pdus.push_back({"00" + hexOf(tpdu), static_cast<int>(tpdu.size())});
    }
    return pdus;
}

std::optional<DecodedSubmit> decodeSubmit(std::string_view hex, int length) {
    const auto bytes = bytesOf(hex);
    if (!bytes || bytes->empty())
        return std::nullopt;
    const std::size_t scaLength = (*bytes)[0];
    // The first byte gives the service-centre field's length. That byte, the field and the
    // announced TPDU length must add up to exactly the whole buffer.
    if (1 + scaLength + static_cast<std::size_t>(length) != bytes->size())
        return std::nullopt;
    std::size_t at = 1 + scaLength;
    // take advances the cursor and returns null instead of reading past the end. Every fixed field
    // is read through it, so short input yields nullopt.
    const auto take = [&](std::size_t n) -> const std::uint8_t* {
        if (at + n > bytes->size())
            return nullptr;
        const std::uint8_t* p = bytes->data() + at;
        at += n;
        return p;
    };
    const std::uint8_t* head = take(2); // first octet, message reference
    // The low two bits must be 01 (SMS-SUBMIT); bits 3 and 4 give the validity period format.
    if (!head || (head[0] & 0x03) != kSubmit)
        return std::nullopt;
    const bool hasHeader = (head[0] & kUserDataHeader) != 0;
    const int validityFormat = (head[0] >> 3) & 0x03;

    DecodedSubmit out;
    const std::uint8_t* address = take(2);
    if (!address || address[0] == 0 || address[0] > 20)
        return std::nullopt;
    // The address length counts digits, so an odd count takes a padded last octet: 11 digits take
    // 6 octets.
    const std::uint8_t* digits = take((address[0] + 1) / 2);
    if (!digits)
        return std::nullopt;
    if (address[1] == kInternational)
        out.number = "+";
    for (int i = 0; i < address[0]; ++i) {
        // Even positions read the low nibble and odd ones the high nibble, undoing the swap. The F
        // filler after an odd count is never read, but any other nibble above 9 fails.
        const int digit = i % 2 == 0 ? digits[i / 2] & 0x0F : digits[i / 2] >> 4;
        if (digit > 9)
            return std::nullopt;
        out.number += static_cast<char>('0' + digit);
    }
    const std::uint8_t* pidDcs = take(2);
    if (!pidDcs)
        return std::nullopt;
    const std::uint8_t alphabet = pidDcs[1] & 0x0C;
    // Only the general coding group (top two bits 0) is accepted, with the alphabet bits set to
    // UCS-2 (0x08) or 8-bit data (0x04); 7-bit (0x00) is rejected.
    if ((pidDcs[1] & 0xC0) != 0 || (alphabet != kUcs2 && alphabet != 0x04))
        return std::nullopt;
    // Validity format 2 is a one-octet relative period, formats 1 and 3 take seven octets, and 0
    // means there is no period.
    if (validityFormat != 0 && !take(validityFormat == 2 ? 1 : 7))
        return std::nullopt;
    const std::uint8_t* udl = take(1);
    // The user data length must end exactly at the end of the buffer; for both accepted alphabets
    // it counts octets.
    if (!udl || at + udl[0] != bytes->size())
        return std::nullopt;
    std::size_t dataAt = at;
    if (hasHeader) {
        const std::size_t headerLength = (*bytes)[at];
        if (1 + headerLength > udl[0])
            return std::nullopt;
        // Walks the header's elements as id, size and value. The loop needs room for an id and a
        // size, and each value must fit inside the header. Unknown ids are skipped; 0x00 carries
        // an 8-bit reference and 0x08 a 16-bit one.
        for (std::size_t p = at + 1; p + 1 < at + 1 + headerLength;) {
            const std::uint8_t id = (*bytes)[p];
            const std::uint8_t size = (*bytes)[p + 1];
            if (p + 2 + size > at + 1 + headerLength)
                return std::nullopt;
            const std::uint8_t* v = bytes->data() + p + 2;
            if (id == 0x00 && size == 3) {
                out.reference = v[0];
                out.parts = v[1];
                out.part = v[2];
            } else if (id == 0x08 && size == 4) {
                out.reference = v[0] << 8 | v[1];
                out.parts = v[2];
                out.part = v[3];
            }
            p += 2 + size;
        }
        // parts and part default to 1, so a header with no concatenation element passes; otherwise
        // the part must lie in 1..parts.
        if (out.parts < 1 || out.part < 1 || out.part > out.parts)
            return std::nullopt;
        dataAt = at + 1 + headerLength;
    }
    if (alphabet == 0x04) { // 8-bit data, read as Latin-1
        // Each byte becomes the code unit of the same value, which is the Latin-1 mapping. These
        // values are all below 0x100 and never surrogates, so the conversion cannot fail and is
        // dereferenced directly.
        std::u16string units(bytes->begin() + static_cast<long>(dataAt), bytes->end());
        out.text = *utf16ToUtf8(units);
        return out;
    }
    // UCS-2 data must hold whole two-octet units.
    if ((bytes->size() - dataAt) % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t p = dataAt; p < bytes->size(); p += 2)
        units += static_cast<char16_t>((*bytes)[p] << 8 | (*bytes)[p + 1]);
    const auto text = utf16ToUtf8(units);
    if (!text)
        return std::nullopt;
    out.text = *text;
    return out;
}

// The lead byte sets the sequence length, and continuation bytes must have the form 10xxxxxx.
// Overlong forms, values above 0x10FFFF and surrogate code points are rejected. Example: U+1F600
// (F0 9F 98 80) becomes the pair D83D DE00.
std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        // A sequence cut off by the end of the input fails, because i + extra must index the last
        // continuation byte.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size())
            return std::nullopt;
        // The mask keeps 5, 4 or 3 payload bits of the lead byte for sequences of 2, 3 or 4 bytes.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// A high surrogate must be followed by a low one, and the two combine into one code point; a lone
// low surrogate fails. The output uses one to four bytes, chosen by the code point's range.
std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace zv::sms
