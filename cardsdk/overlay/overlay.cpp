/*
 * Draws the on-screen date, time and title into a YUY2 frame. Every element goes through
 * BlitOsdImage, which clips the image to the frame and leaves key-coloured words untouched.
 * FramePlacement computes the three rows, and the settings choose which row each element uses.
 */
#include "overlay/overlay.h"

#include "overlay/osd_glyphs.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace cadrivo {

namespace {

constexpr int kDateX = 5;
constexpr int kTimeX = 140;
constexpr int kTitleX = 5;
// Lines at positions 1 and 2 sit this many rows above their reference lines in FramePlacement.
constexpr int kMargin = 45;

// Glyphs are laid side by side, kGlyphWidth apart. The keys are the glyph's first two words, which
// Draw always makes the key word.
void DrawGlyphs(const FrameView& frame, int x, int y, const int* glyphs, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint16_t* glyph = OsdGlyph(glyphs[i]);
        BlitOsdImage(frame, x + i * kGlyphWidth, y, glyph, kGlyphWidth, kGlyphHeight, glyph[0], glyph[1]);
    }
}

// Any position outside 0 to 2 falls back to row 0.
int RowOf(const OverlayPlacement& placement, int position) {
    return position >= 0 && position <= 2 ? placement.row[position] : placement.row[0];
}

// The ten glyphs for year 2024, month 5, day 7 are "2024/05/07" in the default format,
// "05/07/2024" in format 1 and "07/05/2024" in format 2.
void DrawDate(const FrameView& frame, int y, const vico::SystemTime& now, int format) {
    const int year[4] = {now.year / 1000, now.year % 1000 / 100, now.year % 100 / 10, now.year % 10};
    const int month[2] = {now.month / 10, now.month % 10};
    const int day[2] = {now.day / 10, now.day % 10};
    int glyphs[10];
    auto put = [&](int at, const int* digits, int count) {
        std::copy(digits, digits + count, glyphs + at);
    };
    switch (format) {
    case 1:
        put(0, month, 2), put(3, day, 2), put(6, year, 4);
        glyphs[2] = glyphs[5] = kGlyphSlash;
        break;
    case 2:
        put(0, day, 2), put(3, month, 2), put(6, year, 4);
        glyphs[2] = glyphs[5] = kGlyphSlash;
        break;
    default:
        put(0, year, 4), put(5, month, 2), put(8, day, 2);
        glyphs[4] = glyphs[7] = kGlyphSlash;
        break;
    }
    DrawGlyphs(frame, kDateX, y, glyphs, 10);
}

// Draws "hh:mm:ss" as eight glyphs, so 9:05:03 becomes 09:05:03.
void DrawTime(const FrameView& frame, int y, const vico::SystemTime& now) {
    const int glyphs[8] = {now.hour / 10,   now.hour % 10, kGlyphColon,     now.minute / 10,
                           now.minute % 10, kGlyphColon,   now.second / 10, now.second % 10};
    DrawGlyphs(frame, kTimeX, y, glyphs, 8);
}

} // namespace

void BlitOsdImage(const FrameView& frame, int x, int y, const std::uint16_t* image, int imageWidth,
                  int imageHeight, std::uint16_t key0, std::uint16_t key1) {
    // Clips to the frame. For example, y = −5 starts at image row 5, and an image reaching past
    // frame.rows stops at the last frame row.
    const int firstRow = std::max(0, -y), lastRow = std::min(imageHeight, frame.rows - y);
    const int firstCol = std::max(0, -x), lastCol = std::min(imageWidth, frame.width - x);
    for (int row = firstRow; row < lastRow; ++row) {
        std::uint8_t* out =
            frame.data + (std::size_t(y + row) * std::size_t(frame.stride) + std::size_t(x)) * 2;
        const std::uint16_t* in = image + std::size_t(row) * std::size_t(imageWidth);
        int col = firstCol;
        // Eight words at a time: the image's where it is not a key word, the frame's own elsewhere.
        const __m128i k0 = _mm_set1_epi16(static_cast<short>(key0)),
                      k1 = _mm_set1_epi16(static_cast<short>(key1));
        for (; col + 8 <= lastCol; col += 8) {
            const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + col));
            const __m128i keyed = _mm_or_si128(_mm_cmpeq_epi16(word, k0), _mm_cmpeq_epi16(word, k1));
            // When all eight words are key, the frame is left as it is and nothing is stored.
            if (_mm_movemask_epi8(keyed) == 0xFFFF) {
                continue;
            }
            auto* at = reinterpret_cast<__m128i*>(out + std::size_t(col) * 2);
            const __m128i own = _mm_loadu_si128(at);
            // Blends per lane: keyed lanes keep the frame's word and the others take the image's
            // word.
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keyed, own), _mm_andnot_si128(keyed, word)));
        }
        // Handles the remaining fewer-than-eight columns one word at a time.
        for (; col < lastCol; ++col) {
            if (in[col] != key0 && in[col] != key1) {
                std::memcpy(out + std::size_t(col) * 2, &in[col], 2);
            }
        }
    }
}

// For h = 576 the rows are 5, 265 and 531.
OverlayPlacement FramePlacement(int h, int titleCentreX) {
    return {{5, (h - kMargin) >> 1, h - kMargin}, titleCentreX};
}

void DrawOverlay(const FrameView& frame, const OverlayPlacement& placement, const OverlaySettings& settings,
                 const vico::SystemTime& now, const TitleBitmap* title) {
    if (settings.dateShown) {
        DrawDate(frame, RowOf(placement, settings.datePosition), now, settings.dateFormat);
    }
    if (settings.timeShown) {
        DrawTime(frame, RowOf(placement, settings.timePosition), now);
    }
    if (settings.titleShown && title != nullptr && !title->words.empty()) {
        // Title position 0 is top-left at row 0, and position 1 is at the centred x on row 1. Any
        // other value puts the title at kTitleX on row 2.
        int x = kTitleX, y = placement.row[2];
        if (settings.titlePosition == 0) {
            y = placement.row[0];
        } else if (settings.titlePosition == 1) {
            x = placement.titleCentreX;
            y = placement.row[1];
        }
        BlitOsdImage(frame, x, y, title->words.data(), TitleBitmap::kWidth, TitleBitmap::kHeight, kKeyWord,
                     kKeyWord);
    }
}

} // namespace cadrivo
