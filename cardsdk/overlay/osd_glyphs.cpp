/*
 * Builds the twelve overlay glyphs once, from the stroke shapes, and hands out pointers to them.
 * Each pixel maps to a shape cell; then a pixel's own ink, its side neighbours and its corner
 * neighbours decide whether it becomes ink, outline, lighter outline or key.
 */
#include "overlay/osd_glyphs.h"

#include <array>

namespace cadrivo {

namespace {

// Strokes on a 5 × 9 grid; each cell becomes 2 × 2 pixels of the glyph, one pixel in from the left
// and three down from the top, which leaves room for the outline: dark beside a stroke, lighter at
// its corners.
constexpr const char* kShapes[12][9] = {
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#....", "#....", "#####"},
    {".###.", "#...#", "....#", "....#", "..##.", "....#", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#..#.", "#####", "...#.", "...#.", "...#."},
    {"#####", "#....", "#....", "####.", "....#", "....#", "....#", "#...#", ".###."},
    {".###.", "#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", "#...#", ".####", "....#", "....#", "....#", ".###."},
    {".....", ".....", "..#..", "..#..", ".....", ".....", "..#..", "..#..", "....."},
    {"....#", "....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#....", "#...."},
};

// The high byte 0x80 is chroma 128 and the low byte is luma; ink uses 235, and the two outline
// shades use 40 and 90.
constexpr std::uint16_t kInk = 0x8000 | 235;
constexpr std::uint16_t kOutline = 0x8000 | 40;
constexpr std::uint16_t kOutlineCorner = 0x8000 | 90;

using Glyph = std::array<std::uint16_t, kGlyphWidth * kGlyphHeight>;

// Pixels map to cells in pairs. For example, x 1 and 2 give column 0, and x 11 gives column 5,
// which is rejected. Likewise, y 21 to 23 give row 9 and stay blank, so a glyph's edges are never
// inked.
bool Inked(const char* const* shape, int x, int y) {
    if (x < 1 || y < 3) {
        return false;
    }
    const int col = (x - 1) / 2, row = (y - 3) / 2;
    return col < 5 && row < 9 && shape[row][col] == '#';
}

// Precedence is own ink, then any side neighbour, then any diagonal neighbour, then the key word.
// The top two rows are always key, because nothing above y = 3 is inked.
Glyph Draw(const char* const* shape) {
    Glyph glyph;
    for (int y = 0; y < kGlyphHeight; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
            bool side = false, corner = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx != 0 || dy != 0) && Inked(shape, x + dx, y + dy)) {
                        (dx == 0 || dy == 0 ? side : corner) = true;
                    }
                }
            }
            std::uint16_t word = kKeyWord;
            if (Inked(shape, x, y)) {
                word = kInk;
            } else if (side) {
                word = kOutline;
            } else if (corner) {
                word = kOutlineCorner;
            }
            glyph[std::size_t(y) * kGlyphWidth + x] = word;
        }
    }
    return glyph;
}

} // namespace

// Expects index 0 to 11, which are the digits, kGlyphColon and kGlyphSlash.
const std::uint16_t* OsdGlyph(int index) {
    // The table is built on the first call through a function-local static, and later calls reuse
    // it.
    static const std::array<Glyph, 12> glyphs = [] {
        std::array<Glyph, 12> all;
        for (int i = 0; i < 12; ++i) {
            all[std::size_t(i)] = Draw(kShapes[i]);
        }
        return all;
    }();
    return glyphs[std::size_t(index)].data();
}

} // namespace cadrivo
