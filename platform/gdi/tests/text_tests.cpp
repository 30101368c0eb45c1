/*
 * Exercises the GDI-style text layer and its 24-bit bitmap: row padding and bottom-up storage,
 * point-to-pixel conversion, face-name mapping, centred opaque rendering, glyph orientation,
 * fallback for characters a face lacks, fixed-pitch cells, clipped transparent drawing and
 * identical output across threads. The two helpers scan a rendered bitmap for pixels of one exact
 * colour: inkOf finds their bounding box and inkInLine counts them on one row. Glyphs are drawn
 * without anti-aliasing, so exact colour matches find every inked pixel.
 */
#include "gdi/text.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace zv::gdi;

namespace {

const std::string kSimSun = "\xcb\xce\xcc\xe5"; // 宋体
const std::string kGrain = "\xc1\xb8";          // 粮
const std::string kScale = "\xb5\xd8\xb0\xf5";  // 地磅

// The box starts inverted, with left and top huge and right and bottom at -1, so the first
// matching pixel sets all four edges; right still negative means nothing matched.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Only pixels exactly equal to ink count; an all-background bitmap gives an empty box.
InkBox inkOf(const Bitmap24& bitmap, COLORREF ink) {
    InkBox box;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y) == ink) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

int inkInLine(const Bitmap24& bitmap, int y, COLORREF ink) {
    int count = 0;
    for (int x = 0; x < bitmap.width(); ++x)
        count += bitmap.pixel(x, y) == ink;
    return count;
}

} // namespace

// Five pixels of 3 bytes are 15 bytes, padded to the next multiple of 4, which is 16, so two rows
// take 32 bytes. Row y = 0 is the last row in memory, so its first pixel starts at byte 16 and is
// stored blue, green, red.
TEST(Bitmap, RowsArePaddedAndStoredBottomUp) {
    Bitmap24 bitmap(5, 2);
    EXPECT_EQ(bitmap.rowLength(), 16);
    EXPECT_EQ(bitmap.bits().size(), 32u);
    bitmap.setPixel(0, 0, Rgb(1, 2, 3)); // top-left: the last row in memory
    bitmap.setPixel(9, 9, Rgb(9, 9, 9)); // outside: ignored
    EXPECT_EQ(bitmap.bits()[16], 3);
    EXPECT_EQ(bitmap.bits()[17], 2);
    EXPECT_EQ(bitmap.bits()[18], 1);
    EXPECT_EQ(bitmap.pixel(0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(bitmap.pixel(-1, 0), 0u);
}

// 96 * tenths / 720 truncates: 120 gives 11520 / 720 = 16, and 100 gives 9600 / 720 = 13.33, which
// becomes 13. FontOfPointTenths turns the -16 of a negative size into a height of 16.
TEST(Text, PointSizesAtNinetySixDotsPerInch) {
    const std::pair<int, int> cases[] = {{120, 16}, {90, 12}, {100, 13}, {0, 0}};
    for (const auto& [tenths, pixels] : cases)
        EXPECT_EQ(PixelHeightForPointTenths(tenths), pixels) << tenths;
    EXPECT_EQ(FontOfPointTenths("Arial", -120).height, 16);
}

// Empty and unknown names fall back to the same family as the GBK face constant. The two fixedsys
// spellings show that the lookup ignores letter case.
TEST(Text, WindowsFaceNamesMapToInstalledFonts) {
    const std::pair<std::string, std::string> cases[] = {
        {kSimSun, "WenQuanYi Zen Hei"},
        {"SimHei", "WenQuanYi Zen Hei"},
        {"", "WenQuanYi Zen Hei"},
        {"No Such Face", "WenQuanYi Zen Hei"},
        {"fixedsys", "WenQuanYi Zen Hei Mono"},
        {"FixedSys", "WenQuanYi Zen Hei Mono"},
        {"Arial", "DejaVu Sans"},
        {"Courier New", "DejaVu Sans Mono"},
    };
    for (const auto& [face, family] : cases)
        EXPECT_EQ(ResolvedFamily({face, 16, 0}), family) << face;
}

// For each face, the width is the measured width rounded up to a multiple of four, at most 3 more,
// and the height is the measured height. Exactly two colours may appear. Byte 0 is the bottom-left
// background pixel in blue-first order, so Rgb(5, 60, 120) puts 120 at byte 0 and 5 at byte 2.
// Left and right ink margins within 4 pixels of each other show horizontal centring.
TEST(Text, LineIsCentredOnAnOpaqueBackgroundWidthRoundedUpToFour) {
    const COLORREF text = Rgb(250, 200, 10), background = Rgb(5, 60, 120);
    for (const auto& [face, line] :
         {std::pair{kSimSun, kScale}, std::pair{std::string("Arial"), std::string("TT")}}) {
        const Font font = FontOfPointTenths(face, 240);
        const TextExtent extent = MeasureText(font, line);
        const Bitmap24 bitmap = RenderTextLine(font, line, text, background);
        EXPECT_EQ(bitmap.width() % 4, 0);
        EXPECT_GE(bitmap.width(), extent.width);
        EXPECT_LT(bitmap.width() - extent.width, 4);
        EXPECT_EQ(bitmap.height(), extent.height);
        EXPECT_GE(extent.height, font.height);

        std::set<COLORREF> colours;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                colours.insert(bitmap.pixel(x, y));
        EXPECT_EQ(colours, (std::set<COLORREF>{text, background})) << "no anti-aliased fringe";
        // Bottom-left pixel first in memory, blue first.
        EXPECT_EQ(bitmap.bits()[0], 120);
        EXPECT_EQ(bitmap.bits()[2], 5);

        const InkBox ink = inkOf(bitmap, text);
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.left, bitmap.width() - 1 - ink.right, 4) << face;
    }
}

TEST(Text, GlyphsAreUpright) {
    // A T: its bar is the widest line of ink, at the top of the ink.
    const COLORREF ink = Rgb(255, 255, 255);
    const Bitmap24 bitmap = RenderTextLine(FontOfPointTenths("Arial", 360), "T", ink, 0);
    const InkBox box = inkOf(bitmap, ink);
    ASSERT_FALSE(box.empty());
    // The top ink row holds the bar and the bottom row holds only the stem, so a render that is
    // upside down fails this comparison.
    EXPECT_GT(inkInLine(bitmap, box.top, ink), 3 * inkInLine(bitmap, box.bottom, ink));
}

// Arial has no glyph for the GBK character, so its width of at least 14 comes from the fallback
// face. A lone 0xff byte is not valid GBK and measures like '?'. The newline adds no width, and
// empty text gives a zero width and a zero-width bitmap.
TEST(Text, ChineseTextInALatinFaceAndBadBytes) {
    const Font arial{"Arial", 16, 0};
    const TextExtent grain = MeasureText(arial, kGrain);
    EXPECT_GE(grain.width, 14) << "a full-width character from the Chinese fallback face";
    Bitmap24 bitmap(grain.width, grain.height);
    DrawText(bitmap, 0, 0, arial, kGrain, Rgb(255, 255, 255));
    EXPECT_FALSE(inkOf(bitmap, Rgb(255, 255, 255)).empty());

    EXPECT_EQ(MeasureText(arial, "\xff").width, MeasureText(arial, "?").width);
    EXPECT_EQ(MeasureText(arial, "a\n").width, MeasureText(arial, "a").width);
    EXPECT_EQ(MeasureText(arial, "").width, 0);
    EXPECT_EQ(RenderTextLine(arial, "", 0, 0).width(), 0);
}

// An average width of 8 makes each Latin character an 8-pixel cell, so "ABCD" is 32. Each of the
// two Chinese characters takes two cells, also 32. With an average width of 0 the face keeps its
// own wider proportions.
TEST(Text, AverageWidthSetsTheCellOfAFixedPitchFace) {
    const Font fixedsys{"fixedsys", 24, 8};
    EXPECT_EQ(MeasureText(fixedsys, "ABCD").width, 32);
    EXPECT_EQ(MeasureText(fixedsys, kScale).width, 32) << "a Chinese character takes two cells";
    EXPECT_GT(MeasureText({"fixedsys", 24, 0}, "ABCD").width, 32);
}

TEST(Text, TransparentDrawingIsClippedAndKeepsTheBackground) {
    const COLORREF fill = Rgb(1, 2, 3), ink = Rgb(32, 32, 32);
    Bitmap24 bitmap(12, 10);
    bitmap.fill(fill);
    // Drawn from (-6, -6), the text runs past the top and left edges.
    DrawText(bitmap, -6, -6, {"", 24, 0}, kGrain + kGrain, ink);
    int inked = 0, kept = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            inked += bitmap.pixel(x, y) == ink;
            kept += bitmap.pixel(x, y) == fill;
        }
    EXPECT_GT(inked, 0);
    EXPECT_GT(kept, 0);
    // Every one of the 12 x 10 = 120 pixels is either ink or the untouched fill, so nothing is
    // drawn outside the glyphs and no background is painted.
    EXPECT_EQ(inked + kept, 120);
}

TEST(Text, ThreadsRenderTheSameLine) {
    const Font font = FontOfPointTenths(kSimSun, 120);
    const Bitmap24 expected = RenderTextLine(font, kScale, Rgb(255, 255, 255), 0);
    std::vector<std::thread> threads;
    std::vector<int> same(4);
    for (std::size_t i = 0; i < same.size(); ++i)
        threads.emplace_back([&, i] {
            bool all = true;
            for (int round = 0; round < 20; ++round)
                all = all && RenderTextLine(font, kScale, Rgb(255, 255, 255), 0).bits() == expected.bits();
            same[i] = all;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const int s : same)
        EXPECT_TRUE(s);
}
