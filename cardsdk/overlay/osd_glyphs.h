#pragma once

#include <cstdint>

namespace cadrivo {

// The overlay font: digits 0 to 9, ":" (10) and "/" (11), each 12 × 24 YUY2 pixels as 16-bit words
// (luma in the low byte, chroma 128 above it). White strokes with a dark outline; every other pixel
// is the key word.
inline constexpr int kGlyphWidth = 12;
inline constexpr int kGlyphHeight = 24;
inline constexpr int kGlyphColon = 10;
inline constexpr int kGlyphSlash = 11;
inline constexpr std::uint16_t kKeyWord = 0x8010; // luma 16, chroma 128

const std::uint16_t* OsdGlyph(int index);

} // namespace cadrivo
