// The virtual camera's picture: interlaced frames whose two fields are sampled half a frame apart
// (a bar moving sideways combs between them), a diagonal edge, and the frame number in digits at
// the top left; brightness, contrast, hue and saturation are applied as a decoder would.
#pragma once

#include "dshow/types.h"

#include <cstddef>

namespace zv::dshow {

struct PictureControls {
    LONG brightness = 0;   // -100..100, added to luma
    LONG contrast = 100;   // 0..200 percent
    LONG hue = 0;          // -180..180 degrees
    LONG saturation = 100; // 0..200 percent
};

struct FrameLayout {
    LONG width;
    LONG height;
    REFERENCE_TIME frameTime; // the second field follows the first by half of it
};

// Packed YUY2, rows top-down, width * 2 bytes a row.
void drawTestFrameYuy2(BYTE* out, const FrameLayout& layout, LONGLONG index, const PictureControls& controls);
// BGR, rows bottom-up, rows padded to 4 bytes (as DIBs are).
void drawTestFrameRgb24(BYTE* out, const FrameLayout& layout, LONGLONG index,
                        const PictureControls& controls);

// Where the bar's left edge is in a field sampled at the time (for tests of the combing).
LONG barPosition(LONG width, REFERENCE_TIME time);
constexpr LONG BarWidth = 16;

} // namespace zv::dshow
