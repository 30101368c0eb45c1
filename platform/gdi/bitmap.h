// 24-bit device-independent bitmaps and GDI colour values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::gdi {

// Red in the low byte, then green, then blue.
using COLORREF = std::uint32_t;
constexpr COLORREF Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return red | (green << 8) | (static_cast<COLORREF>(blue) << 16);
}

// Blue, green, red per pixel; rows padded to 4 bytes and stored bottom-up: the first row in memory
// is the picture's bottom line.
class Bitmap24 {
public:
    Bitmap24() = default;
    // Filled with black; a negative size counts as 0.
    Bitmap24(int width, int height);

    static int RowLengthFor(int width) { return (width * 3 + 3) & ~3; }

    int width() const { return width_; }
    int height() const { return height_; }
    int rowLength() const { return RowLengthFor(width_); }
    bool empty() const { return width_ == 0 || height_ == 0; }
    // rowLength() x height() bytes.
    const std::vector<std::uint8_t>& bits() const { return bits_; }
    std::vector<std::uint8_t>& bits() { return bits_; }

    // The picture's line y, counted from its top.
    std::uint8_t* line(int y) { return bits_.data() + lineOffset(y); }
    const std::uint8_t* line(int y) const { return bits_.data() + lineOffset(y); }

    void fill(COLORREF colour);
    // Out of the picture: nothing is written, and black is read.
    void setPixel(int x, int y, COLORREF colour);
    COLORREF pixel(int x, int y) const;

private:
    std::size_t lineOffset(int y) const { return static_cast<std::size_t>(height_ - 1 - y) * rowLength(); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bits_;
};

} // namespace zv::gdi
