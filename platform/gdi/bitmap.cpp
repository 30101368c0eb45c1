/*
 * Fills, writes and reads single pixels of a Bitmap24. Each COLORREF is stored as blue, green and
 * red bytes at the row that line() finds, which turns top-counted lines into the bottom-up
 * storage.
 */
#include "gdi/bitmap.h"

#include <algorithm>

namespace zv::gdi {

// The size is clamped before RowLengthFor is used, so the byte count is never negative. Example:
// width 3 gives 12-byte rows, so a 3×2 bitmap holds 24 bytes.
Bitmap24::Bitmap24(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      bits_(static_cast<std::size_t>(RowLengthFor(width_)) * height_, 0) {}

void Bitmap24::fill(COLORREF colour) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            setPixel(x, y, colour);
}

void Bitmap24::setPixel(int x, int y, COLORREF colour) {
    if (!contains(x, y))
        return;
    std::uint8_t* pixel = line(y) + x * 3;
    // Blue, which sits in bits 16 to 23 of a COLORREF, becomes the first byte of the pixel.
    pixel[0] = static_cast<std::uint8_t>(colour >> 16);
    pixel[1] = static_cast<std::uint8_t>(colour >> 8);
    pixel[2] = static_cast<std::uint8_t>(colour);
}

COLORREF Bitmap24::pixel(int x, int y) const {
    if (!contains(x, y))
        return 0;
    const std::uint8_t* pixel = line(y) + x * 3;
    return Rgb(pixel[2], pixel[1], pixel[0]);
}

} // namespace zv::gdi
