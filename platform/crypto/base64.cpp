/*
 * Encodes and decodes Base64 with the standard alphabet; the decoder uses a 256-entry table built
 * at compile time from the alphabet.
 */
#include "crypto/base64.h"

#include <array>

namespace zv {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each alphabet character to its 6-bit value; every other byte, including '=', maps to 0.
constexpr std::array<unsigned char, 256> makeValues() {
    std::array<unsigned char, 256> values{};
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return values;
}
constexpr auto values = makeValues();

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string text;
    // Each group of up to three bytes yields four characters, so 4 bytes of input reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned long group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j)
            text += j <= n ? alphabet[group >> (18 - 6 * j) & 0x3f] : '=';
    }
    return text;
}

std::string base64DecodeGroups(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    // Only whole groups of four are read; a trailing part-group is dropped.
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        unsigned long group = 0;
        for (std::size_t j = 0; j < 4; ++j)
            group = group << 6 | values[static_cast<unsigned char>(text[i + j])];
        // '=' in the third place means one byte even when the fourth is not '='.
        const std::size_t n = text[i + 2] == '=' ? 1 : text[i + 3] == '=' ? 2 : 3;
        for (std::size_t j = 0; j < n; ++j)
            bytes += static_cast<char>(group >> (16 - 8 * j) & 0xff);
    }
    return bytes;
}

} // namespace zv
