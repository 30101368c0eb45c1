// Text drawn the way GDI draws it, on FreeType and fontconfig. Face names and texts are GBK bytes
// (code page 936), as the ANSI interfaces take them; Windows face names map to installed fonts
// ("宋体", "SimHei", "Arial", "fixedsys"...), and characters a face lacks come from a Chinese
// fallback face. Glyphs are drawn without anti-aliasing, so a text shows only its own colour.
// Safe to call from any thread.
#pragma once

#include "gdi/bitmap.h"

#include <string>
#include <string_view>

namespace zv::gdi {

struct Font {
    std::string faceName; // GBK bytes
    int height = 0;       // character height in pixels (a negative LOGFONT height); 0 takes 16
    int averageWidth = 0; // average character width in pixels; 0 keeps the face's proportions
};

// Character height in pixels of a size in tenths of a point on a 96 dpi screen.
int PixelHeightForPointTenths(int tenths);
Font FontOfPointTenths(std::string faceName, int tenths);

struct TextExtent {
    int width = 0;  // sum of the characters' advances
    int height = 0; // the font's ascent plus descent
};
TextExtent MeasureText(const Font& font, std::string_view text);

// Draws one line whose character cells start at (x, y), glyph pixels only (a transparent
// background), clipped to the bitmap.
void DrawText(Bitmap24& target, int x, int y, const Font& font, std::string_view text, COLORREF colour);

// One line centred in a bitmap whose width is the measured width rounded up to 4 and whose height
// is the measured height, on an opaque background.
Bitmap24 RenderTextLine(const Font& font, std::string_view text, COLORREF textColour, COLORREF background);

// The installed family that the font's face name resolves to (UTF-8).
std::string ResolvedFamily(const Font& font);

} // namespace zv::gdi
