// Globally unique identifiers (class, interface and library identifiers).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::com {

// The field widths follow the text form: 8, 4 and 4 hex digits, then the 16 digits of the last two
// groups stored as eight bytes.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case).
constexpr std::optional<GUID> parseGuid(std::string_view text) {
    // Wrong lengths and braces are rejected before any indexing, so the fixed positions used below
    // stay inside the text.
    if (text.size() != 38 || text[0] != '{' || text[37] != '}')
        return std::nullopt;
    bool valid = true;
    auto hex = [&](std::size_t at, std::size_t digits) {
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            // A bad digit is counted as zero and only clears valid; every field is still parsed,
            // and the result is dropped at the end.
            valid = valid && digit >= 0;
            value = value * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
        }
        return value;
    };
    for (const std::size_t dash : {9, 14, 19, 24})
        valid = valid && text[dash] == '-';
    GUID guid;
    guid.Data1 = hex(1, 8);
    guid.Data2 = static_cast<std::uint16_t>(hex(10, 4));
    guid.Data3 = static_cast<std::uint16_t>(hex(15, 4));
    guid.Data4[0] = static_cast<std::uint8_t>(hex(20, 2));
    guid.Data4[1] = static_cast<std::uint8_t>(hex(22, 2));
    // The fourth group's two bytes sit at positions 20 and 22. The fifth group's six bytes start
    // at 25, after the dash at 24, so byte 2 comes from characters 25 and 26 and byte 7 from
    // characters 35 and 36.
    for (std::size_t i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
    if (!valid)
        return std::nullopt;
    return guid;
}

// For identifiers written in the code; a malformed literal stops the build.
consteval GUID guidLiteral(std::string_view text) {
    const auto guid = parseGuid(text);
    // A throw during constant evaluation makes the call ill-formed, so a malformed literal fails
    // to compile.
    if (!guid)
        throw "not a GUID";
    return *guid;
}

// The registry form: braces and upper-case hex digits.
std::string formatGuid(const GUID& guid);

} // namespace zv::com
