/*
 * Lays out, measures and draws single lines of GBK text with FreeType, using the face lists
 * FontFaces provides. Each public call takes the FontFaces lock, builds a Line for the font and
 * text, then measures it, draws it, or both. A Line decodes the text, picks for each character the
 * first face in the list that has it, and loads glyphs in monochrome, so every pixel is either set
 * to the text colour or left as it was. RenderTextLine measures first, sizes a bitmap from the
 * extent, then draws centred in it.
 */
#include "gdi/text.h"

#include "gdi/font_faces.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace zv::gdi {

namespace {

constexpr int kDefaultHeight = 16;
constexpr int kLargestHeight = 1024;
// These flags give 1-bit glyph bitmaps with no grey levels, so stamp never draws a fringe.
constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;

// FreeType positions are 26.6 fixed point, 64 units to a pixel, rounded up here: 65 units give (65
// + 63) >> 6 = 2 pixels.
int ceilPixels(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}

// The face that supplies a character and its glyph index there; index 0 is the face's
// missing-glyph.
struct PlacedGlyph {
    FT_Face face;
    FT_UInt index;
};

// One line of text laid out in a font; hold FontFaces' lock while it lives.
class Line {
public:
    // faces_ refers to the list FontFaces holds, with the primary face first.
    Line(const Font& font, std::string_view text) : faces_(FontFaces::instance().facesFor(font.faceName)) {
        // A height of 0 or less takes 16 pixels, and anything above 1024 is capped at 1024.
        height_ = font.height > 0 ? std::min(font.height, kLargestHeight) : kDefaultHeight;
        // A width of 0 passed to FT_Set_Pixel_Sizes makes FreeType use the height for it, which
        // keeps the face's proportions.
        charWidth_ = font.averageWidth > 0 ? scaledCharWidth(std::min(font.averageWidth, kLargestHeight)) : 0;
        FT_Face primary = faces_.front();
        // The primary face must be sized before its ascender and descender are read. The line
        // height comes only from the primary face, even where fallback glyphs are drawn.
        size(primary);
        ascent_ = ceilPixels(primary->size->metrics.ascender);
        descent_ = ceilPixels(-primary->size->metrics.descender);
        for (const char32_t c : DecodeGbk(text)) {
            if (c < 0x20)
                continue; // a single line: control characters take no room
            glyphs_.push_back(glyphFor(c));
        }
    }

    // Each glyph is loaded again to read its advance, and a glyph that fails to load adds no
    // width. The height does not depend on the text, so empty text is 0 wide but keeps its full
    // height.
    TextExtent extent() {
        TextExtent extent{0, ascent_ + descent_};
        for (const PlacedGlyph& glyph : glyphs_)
            extent.width += load(glyph) ? advance(glyph.face) : 0;
        return extent;
    }

    // y is the top of the cell and the baseline lies ascent_ below it. The pen moves by the same
    // rounded advance that extent() sums, so drawn width matches measured width.
    void draw(Bitmap24& target, int x, int y, COLORREF colour) {
        const int baseline = y + ascent_;
        for (const PlacedGlyph& glyph : glyphs_) {
            if (!load(glyph))
                continue;
            const FT_GlyphSlot slot = glyph.face->glyph;
            stamp(target, x + slot->bitmap_left, baseline - slot->bitmap_top, slot->bitmap, colour);
            x += advance(glyph.face);
        }
    }

private:
    // The character width that gives the primary face's 'x' the wanted advance.
    int scaledCharWidth(int averageWidth) {
        FT_Face primary = faces_.front();
        FT_Set_Pixel_Sizes(primary, 0, height_);
        const FT_UInt x = FT_Get_Char_Index(primary, 'x');
        if (x == 0 || FT_Load_Glyph(primary, x, FT_LOAD_TARGET_MONO) != 0 || primary->glyph->advance.x <= 0)
            return 0;
        const long natural = primary->glyph->advance.x;
        return static_cast<int>((static_cast<long>(height_) * averageWidth * 64 + natural / 2) / natural);
    }

    void size(FT_Face face) const { FT_Set_Pixel_Sizes(face, charWidth_, height_); }

    // A character no face has uses the primary face's missing-glyph, index 0.
    PlacedGlyph glyphFor(char32_t c) const {
        for (FT_Face face : faces_)
            if (const FT_UInt index = FT_Get_Char_Index(face, c))
                return {face, index};
        return {faces_.front(), 0};
    }

    // The faces are shared, so each is sized again before every load. The result does not depend
    // on whatever size the face was last given.
    bool load(const PlacedGlyph& glyph) const {
        size(glyph.face);
        return FT_Load_Glyph(glyph.face, glyph.index, kLoadFlags) == 0;
    }

    // The advance is rounded to the nearest pixel: 800 units (12.5 pixels) give (800 + 32) >> 6 =
    // 13.
    static int advance(FT_Face face) { return static_cast<int>((face->glyph->advance.x + 32) >> 6); }

    // Monochrome rows pack eight pixels per byte, most significant bit first. Any other pixel mode
    // counts a grey level of 128 or more as ink. setPixel drops pixels outside the target, which
    // clips glyphs at its edges.
    static void stamp(Bitmap24& target, int left, int top, const FT_Bitmap& bitmap, COLORREF colour) {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* bits = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                     ? (bits[column / 8] & (0x80 >> (column % 8))) != 0
                                     : bits[column] >= 128;
                if (ink)
                    target.setPixel(left + static_cast<int>(column), top + static_cast<int>(row), colour);
            }
        }
    }

    const std::vector<FT_Face>& faces_;
    int height_ = 0;
    int charWidth_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    std::vector<PlacedGlyph> glyphs_;
};

} // namespace

int PixelHeightForPointTenths(int tenths) {
    // 96 pixels per inch over 720 tenths per inch, truncated toward zero, so a negative size stays
    // negative here.
    return 96 * tenths / 720;
}

Font FontOfPointTenths(std::string faceName, int tenths) {
    // abs turns a negative, LOGFONT-style size into a positive pixel height.
    return Font{std::move(faceName), std::abs(PixelHeightForPointTenths(tenths)), 0};
}

TextExtent MeasureText(const Font& font, std::string_view text) {
    std::lock_guard lock(FontFaces::instance().lock());
    return Line(font, text).extent();
}

void DrawText(Bitmap24& target, int x, int y, const Font& font, std::string_view text, COLORREF colour) {
    std::lock_guard lock(FontFaces::instance().lock());
    Line(font, text).draw(target, x, y, colour);
}

Bitmap24 RenderTextLine(const Font& font, std::string_view text, COLORREF textColour, COLORREF background) {
    std::lock_guard lock(FontFaces::instance().lock());
    Line line(font, text);
    const TextExtent extent = line.extent();
    // Adding 3 and clearing the low two bits rounds up to a multiple of four: 13 gives 16 and 16
    // stays 16.
    Bitmap24 bitmap((extent.width + 3) & ~3, extent.height);
    bitmap.fill(background);
    // The 0 to 3 extra columns are split by integer division, so an odd leftover column falls on
    // the right. The vertical offset is always 0 because the height equals the extent.
    line.draw(bitmap, (bitmap.width() - extent.width) / 2, (bitmap.height() - extent.height) / 2, textColour);
    return bitmap;
}

std::string ResolvedFamily(const Font& font) {
    FontFaces& faces = FontFaces::instance();
    std::lock_guard lock(faces.lock());
    // The family of the primary face, the one listed first for the name.
    return faces.familyOf(faces.facesFor(font.faceName).front());
}

} // namespace zv::gdi
