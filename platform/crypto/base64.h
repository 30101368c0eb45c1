// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <string>
#include <string_view>

namespace zv {

std::string base64Encode(std::string_view bytes);

// Decodes in groups of four characters and never fails: a trailing group of fewer than four
// characters is ignored, "=" in the third or fourth place of a group ends that group after one or
// two bytes, and characters outside the alphabet count as zero bits.
std::string base64DecodeGroups(std::string_view text);

} // namespace zv
