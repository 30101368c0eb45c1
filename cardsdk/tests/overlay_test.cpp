// The overlay: glyph layout, positions, keying, clipping and the title picture.

#include "kernels/frame_job.h"
#include "overlay/osd_glyphs.h"
#include "overlay/overlay.h"
#include "overlay/title.h"

#include <gtest/gtest.h>
#include <map>

namespace cadrivo {
namespace {

constexpr std::uint16_t kFill = 0x8064; // luma 100

// A YUY2 picture of width × height inside a buffer `pad` pixels wider and taller.
struct Picture {
    int width, height, pad;
    std::vector<std::uint16_t> words;
    Picture(int w, int h, int p = 0)
        : width(w), height(h), pad(p), words(std::size_t(w + p) * (h + p), kFill) {}
    // The second value, width + pad, is the row length that At also uses, while the visible width
    // stays `width`; drawing that keeps to the width leaves the pad columns at kFill, and At can
    // still read them to check.
    FrameView View() { return {reinterpret_cast<std::uint8_t*>(words.data()), width + pad, width, height}; }
    std::uint16_t At(int x, int y) const { return words[std::size_t(y) * (width + pad) + x]; }
};

vico::SystemTime Morning() {
    vico::SystemTime t;
    t.year = 2011, t.month = 8, t.day = 3, t.hour = 9, t.minute = 5, t.second = 7;
    return t;
}

// The picture the glyphs give when drawn one by one from x0, 12 apart.
Picture Expected(int width, int height, std::initializer_list<std::pair<int, std::vector<int>>> lines,
                 int y) {
    // The reference picture comes from BlitOsdImage itself, glyph by glyph with kKeyWord as both
    // keys, so the comparison checks only where DrawOverlay places each glyph and which glyphs it
    // picks.
    Picture p(width, height);
    for (const auto& [x0, glyphs] : lines) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const std::uint16_t* g = OsdGlyph(glyphs[i]);
            BlitOsdImage(p.View(), x0 + int(i) * 12, y, g, 12, 24, kKeyWord, kKeyWord);
        }
    }
    return p;
}

TEST(Overlay, DateFormatsAndTimeGiveTheirGlyphsAtFixedPlaces) {
    // Morning's 09:05:07 as glyphs: the digit pairs 0 9, 0 5 and 0 7 with glyph 10 between them;
    // the date's parts 2 0 1 1, 0 8 and 0 3 are joined by glyph 11 below.
    const std::vector<int> time = {0, 9, 10, 0, 5, 10, 0, 7};
    struct Case {
        int format;
        std::vector<int> date;
    } cases[] = {
        {2, {0, 3, 11, 0, 8, 11, 2, 0, 1, 1}},
        {1, {0, 8, 11, 0, 3, 11, 2, 0, 1, 1}},
        {0, {2, 0, 1, 1, 11, 0, 8, 11, 0, 3}},
        {7, {2, 0, 1, 1, 11, 0, 8, 11, 0, 3}},
    };
    // Format 2 puts the day first, format 1 the month first, format 0 the year first; format 7
    // gives exactly format 0's glyphs. In every format the date starts at x 5 and the time at x
    // 140, both at y 5.
    for (const auto& c : cases) {
        Picture p(320, 240);
        OverlaySettings s;
        s.dateFormat = c.format;
        DrawOverlay(p.View(), FramePlacement(240, 30), s, Morning(), nullptr);
        EXPECT_EQ(p.words, Expected(320, 240, {{5, c.date}, {140, time}}, 5).words) << "format " << c.format;
    }
}

TEST(Overlay, PositionsInAFrame) {
    struct Case {
        int position;
        int y;
    } cases[] = {{0, 5}, {1, 97}, {2, 195}, {9, 5}};
    for (const auto& c : cases) {
        Picture p(320, 240);
        OverlaySettings s;
        s.timeShown = false;
        s.datePosition = c.position;
        DrawOverlay(p.View(), FramePlacement(240, 30), s, Morning(), nullptr);
        EXPECT_EQ(p.words, Expected(320, 240, {{5, {2, 0, 1, 1, 11, 0, 8, 11, 0, 3}}}, c.y).words)
            << "position " << c.position;
    }
}

// A title bitmap with one drawn pixel at its top-left corner.
TitleBitmap Dot() {
    TitleBitmap title;
    title.words.assign(TitleBitmap::kWidth * TitleBitmap::kHeight, kKeyWord);
    // A single non-key pixel shows where the title's top-left corner landed.
    title.words[0] = 0x80EB;
    return title;
}

TEST(Overlay, TitlePositions) {
    struct Case {
        int position, x, y;
    } cases[] = {{0, 5, 5}, {1, 30, 97}, {2, 5, 195}, {5, 5, 195}};
    const TitleBitmap title = Dot();
    for (const auto& c : cases) {
        Picture p(320, 240);
        OverlaySettings s;
        s.dateShown = s.timeShown = false;
        s.titleShown = true;
        s.titlePosition = c.position;
        DrawOverlay(p.View(), FramePlacement(240, (320 - 260) / 2), s, Morning(), &title);
        EXPECT_EQ(p.At(c.x, c.y), 0x80EB) << "position " << c.position;
        // Exactly one such word means the title's key words were all skipped and nothing else was
        // drawn.
        EXPECT_EQ(std::count(p.words.begin(), p.words.end(), std::uint16_t(0x80EB)), 1);
    }
}

TEST(Overlay, KeyWordsAreNeverDrawn) {
    Picture p(64, 48);
    const std::uint16_t* zero = OsdGlyph(0);
    ASSERT_EQ(zero[0], kKeyWord);
    // Both keys come from the glyph's own first two words; zero[0] is kKeyWord by the assertion
    // above, so every kKeyWord must stay kFill.
    BlitOsdImage(p.View(), 10, 10, zero, 12, 24, zero[0], zero[1]);
    int drawn = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) {
            const std::uint16_t g = zero[y * 12 + x];
            EXPECT_EQ(p.At(10 + x, 10 + y), g == kKeyWord ? kFill : g);
            drawn += g != kKeyWord;
        }
    }
    EXPECT_GT(drawn, 40);
    // Strokes white with a dark outline, chroma 128.
    EXPECT_NE(std::find(zero, zero + 288, 0x8000 | 235), zero + 288);
    EXPECT_NE(std::find(zero, zero + 288, 0x8000 | 40), zero + 288);
    // The upper byte of every word is 128 and the lower byte is the luma, so 0x8000 | 235 is a
    // white stroke and 0x8000 | 40 the outline.
    EXPECT_TRUE(std::all_of(zero, zero + 288, [](std::uint16_t w) { return w >> 8 == 128; }));
}

// Either key word is left out wherever it stands in a row, in whole runs of words as alone.
TEST(Overlay, BothKeyWordsAreLeftOutAnywhereInARow) {
    constexpr std::uint16_t kKey0 = 0x1111, kKey1 = 0x2222;
    std::vector<std::uint16_t> image(2 * 21);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Multiples of 3 become kKey0 and other multiples of 5 become kKey1; every other word is
        // distinct. Row two starts at index 21, a multiple of 3, so it begins with a key.
        image[i] = i % 3 == 0 ? kKey0 : i % 5 == 0 ? kKey1 : std::uint16_t(0x8000 + i);
    }
    std::fill(image.begin() + 21, image.begin() + 29, kKey1); // a run of eight keys on the second row
    Picture p(32, 4);
    BlitOsdImage(p.View(), 3, 1, image.data(), 21, 2, kKey0, kKey1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 3 && x < 24 && y >= 1 && y < 3;
            // Outside the 21 × 2 image placed at (3, 1), the expected word is taken as a key, so
            // the buffer must still read kFill there.
            const std::uint16_t w = inside ? image[std::size_t(y - 1) * 21 + std::size_t(x - 3)] : kKey0;
            EXPECT_EQ(p.At(x, y), w == kKey0 || w == kKey1 ? kFill : w) << x << "," << y;
        }
    }
}

TEST(Overlay, ASmallChannelIsWrittenOnlyInsideItsFrame) {
    Picture p(64, 32, 20); // rows 84 pixels apart, 20 more rows below
    const TitleBitmap title = [] {
        TitleBitmap t;
        // A title with no key word at all, so every pixel it covers is written and any spill
        // outside the frame would show.
        t.words.assign(TitleBitmap::kWidth * TitleBitmap::kHeight, 0x80EB);
        return t;
    }();
    for (int position = 0; position < 3; ++position) {
        OverlaySettings s;
        s.titleShown = true;
        s.datePosition = s.timePosition = s.titlePosition = position;
        // Here the title's x is (64 − 260) / 2 = −98: the title is wider than the frame and starts
        // left of it.
        DrawOverlay(p.View(), FramePlacement(32, (64 - 260) / 2), s, Morning(), &title);
    }
    // The scan covers all 84 × 52 words; after all three positions, each word right of or below
    // the 64 × 32 frame must still be kFill.
    for (int y = 0; y < 52; ++y) {
        for (int x = 0; x < 84; ++x) {
            if (x >= 64 || y >= 32) {
                ASSERT_EQ(p.At(x, y), kFill) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(p.At(0, 0), 0x80EB); // the title at (5, h − 45) covers the frame from its corner
}

TEST(Title, CutToSixteenBytesAtACharacterBoundary) {
    struct Case {
        std::string text, cut;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {"short", "short"},
        {std::string(15, 'a') + "\xB1\xB1", std::string(15, 'a')},
        {std::string(14, 'a') + "\xB1\xB1" + "z", std::string(14, 'a') + "\xB1\xB1"},
        {"\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2\xB2\xE2\xCA\xD4\xD2\xBB\xB6\xFE\xC8\xFD",
         "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2\xB2\xE2\xCA\xD4\xD2\xBB\xB6\xFE"},
    };
    for (const auto& c : cases) {
        // The cut keeps at most 16 bytes and never splits the two-byte pair: 15 + 2 bytes drops
        // the pair, while 14 + 2 bytes fills exactly 16 and keeps it.
        EXPECT_EQ(CutTitle(c.text), c.cut);
    }
}

TEST(Title, OutlinedTextOnAKeyedGround) {
    TitleBitmap bitmap;
    ASSERT_TRUE(MakeTitleBitmap("AB\xD6\xD0", bitmap)); // "AB中"
    ASSERT_EQ(bitmap.words.size(), std::size_t(260 * 36));
    // Drawn without anti-aliasing: only the ground (the key), the outline and the face.
    std::map<std::uint16_t, int> lumas;
    for (std::uint16_t word : bitmap.words) {
        // Key words are counted under 0 and every other word under its low byte (the luma), so the
        // map's size is the number of distinct tones.
        ++lumas[word == kKeyWord ? 0 : word & 0xFF];
    }
    EXPECT_GT(lumas[0], 260 * 36 / 2);
    EXPECT_GT(lumas[43], 50);  // 0x202020
    EXPECT_GT(lumas[235], 50); // white
    EXPECT_EQ(lumas.size(), 3u);
    // The text stays at the left: the right half is ground.
    for (int y = 0; y < 36; ++y) {
        for (int x = 130; x < 260; ++x) {
            ASSERT_EQ(bitmap.words[std::size_t(y) * 260 + x], kKeyWord);
        }
    }
}

} // namespace
} // namespace cadrivo
