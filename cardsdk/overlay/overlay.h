#pragma once

#include "media/vico_format.h"

#include <cstdint>
#include <vector>

namespace cadrivo {

// A YUY2 picture to draw into: row r starts at data + r × stride × 2 bytes; pixels beyond width or
// rows beyond rows lie outside and are never written.
struct FrameView {
    std::uint8_t* data = nullptr;
    int stride = 0; // pixels
    int width = 0;
    int rows = 0;
};

// Writes every word of the image at (x + column, y + row) unless it equals a key word.
void BlitOsdImage(const FrameView& frame, int x, int y, const std::uint16_t* image, int imageWidth,
                  int imageHeight, std::uint16_t key0, std::uint16_t key1);

// The title as drawn: 260 × 36 YUY2 words, keyed by kKeyWord.
struct TitleBitmap {
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 36;
    std::vector<std::uint16_t> words;
};

// What the overlay shows, one snapshot per frame.
struct OverlaySettings {
    bool dateShown = true;
    int datePosition = 0;
    bool timeShown = true;
    int timePosition = 0;
    bool titleShown = false;
    int titlePosition = 2;
    int dateFormat = 0; // 1 month/day/year, 2 day/month/year, else year/month/day
};

// Where positions 0, 1 and 2 put a line of glyphs, and the x of a centred title. Date and time at
// other positions go to row 0, the title to row 2.
struct OverlayPlacement {
    int row[3] = {};
    int titleCentreX = 0;
};
// Positions in a frame of h lines: 5, (h − 45) >> 1, h − 45.
OverlayPlacement FramePlacement(int h, int titleCentreX);

// Date, time and title.
void DrawOverlay(const FrameView& frame, const OverlayPlacement& placement, const OverlaySettings& settings,
                 const vico::SystemTime& now, const TitleBitmap* title);

} // namespace cadrivo
