// Short messages as GSM SMS-SUBMIT PDUs (3GPP TS 23.040) in UCS-2, long texts as concatenated parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::sms {

// UCS-2 units of one message: 70 alone, 67 per part beside the concatenation header.
constexpr std::size_t kSingleUnits = 70;
constexpr std::size_t kPartUnits = 67;
constexpr std::size_t kMaxParts = 255;

// One part ready for AT+CMGS in PDU mode: the hex text (an empty service-centre field first, so
// that the modem uses its own) and the length that AT+CMGS announces (octets after that field).
struct SubmitPdu {
    std::string hex;
    int length = 0;
};

// A destination number: digits with an optional leading "+", 1 to 20 digits.
bool isValidNumber(std::string_view number);

// The parts of a UTF-8 text to `number`; `reference` ties the parts of one message together. Empty
// when the number is not valid, the text is not UTF-8 or it needs more than kMaxParts parts.
std::vector<SubmitPdu> encodeSubmit(std::string_view number, std::string_view utf8Text,
                                    std::uint8_t reference);

// What a received SMS-SUBMIT holds.
struct DecodedSubmit {
    std::string number; // "+" first for an international number
    std::string text;   // UTF-8
    // Concatenation: the message's reference, its number of parts and this part's number (from 1).
    int reference = 0;
    int parts = 1;
    int part = 1;
};

// Decodes the hex text of AT+CMGS (service-centre field included); `length` is the announced TPDU
// length. nullopt for anything that is not a well-formed SMS-SUBMIT in UCS-2 or 8-bit data.
std::optional<DecodedSubmit> decodeSubmit(std::string_view hex, int length);

// UTF-8 <-> UTF-16; nullopt for malformed input.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

} // namespace zv::sms
