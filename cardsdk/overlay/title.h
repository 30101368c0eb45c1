#pragma once

#include "overlay/overlay.h"

#include <string>

namespace cadrivo {

// The longest title, in bytes.
inline constexpr std::size_t kTitleBytes = 16;

// The text cut to at most 16 bytes without splitting a GBK double-byte character.
std::string CutTitle(const std::string& gbkText);

// The title picture, "fixedsys" 24 pixels high and 8 wide: the text outlined dark (0x202020, drawn at
// the four diagonal offsets) with a white face, on black, which becomes the key. False (bitmap
// unchanged) when it cannot be rendered.
bool MakeTitleBitmap(const std::string& gbkText, TitleBitmap& bitmap);

} // namespace cadrivo
