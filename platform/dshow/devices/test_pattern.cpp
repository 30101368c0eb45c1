/*
 * Draws each test frame pixel by pixel. pixelAt picks one of four colours for a position: a
 * counter digit, the counter's background, the moving bar, or one side of the diagonal edge.
 * Adjust applies the picture controls to that colour, and drawTestFrameYuy2 packs pairs of pixels
 * into YUY2, sampling the bar separately for even and odd lines. drawTestFrameRgb24 draws YUY2
 * into a scratch buffer and converts it to BGR.
 */
#include "dshow/devices/test_pattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zv::dshow {
namespace {

struct Yuv {
    int y, u, v;
};

constexpr Yuv Dark{70, 150, 110};   // left of the edge
constexpr Yuv Light{160, 100, 160}; // right of the edge
constexpr Yuv Bar{235, 128, 128};
constexpr Yuv Black{16, 128, 128};

// 3 x 5 digits, one row of three bits per line, most significant bit on the left.
constexpr std::array<std::array<BYTE, 5>, 10> Digits{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};
constexpr int DigitScale = 4;
constexpr int CounterDigits = 6;
constexpr int CounterX = 8, CounterY = 8;

// Whether the pixel is lit in the frame counter; false outside its box.
bool counterPixel(LONGLONG index, int x, int y, bool& inBox) {
    // The box spans x 6..105 and y 6..29: six 16-pixel cells and five 4-pixel rows, plus a 2-pixel
    // black margin on each side.
    const int cell = 4 * DigitScale; // 3 columns and a gap
    inBox = x >= CounterX - 2 && y >= CounterY - 2 && x < CounterX + CounterDigits * cell + 2 &&
            y < CounterY + 5 * DigitScale + 2;
    if (!inBox || x < CounterX || y < CounterY)
        return false;
    // Example: x = 40, y = 13 gives digit 2, column 0, row 1. Column 3 of a cell is the gap and
    // stays unlit.
    const int digit = (x - CounterX) / cell;
    const int column = (x - CounterX) % cell / DigitScale;
    const int row = (y - CounterY) / DigitScale;
    if (digit >= CounterDigits || column > 2 || row > 4)
        return false;
    // Dividing once per digit to the right leaves this digit in the ones place. For digit 2, index
    // 123456 is divided three times and shows 3. Indices above 999999 show only their low six
    // digits.
    LONGLONG value = index;
    for (int i = CounterDigits - 1; i > digit; --i)
        value /= 10;
    return (Digits[static_cast<std::size_t>(value % 10)][static_cast<std::size_t>(row)] >> (2 - column)) & 1;
}

struct Adjust {
    explicit Adjust(const PictureControls& c) {
        // Contrast scales the distance from 16 in percent, then brightness is added. With contrast
        // 150 and brightness 0, 116 maps to 166 and 16 stays 16.
        for (int y = 0; y < 256; ++y)
            luma[static_cast<std::size_t>(y)] =
                static_cast<BYTE>(std::clamp((y - 16) * c.contrast / 100 + 16 + c.brightness, 0, 255));
        const double angle = c.hue * M_PI / 180.0;
        const double scale = c.saturation / 100.0;
        // Chroma is rotated by hue and scaled by saturation in 8.8 fixed point. Hue 0 with
        // saturation 100 gives uu = vv = 256 and uv = vu = 0, leaving u and v unchanged.
        uu = std::lround(std::cos(angle) * scale * 256);
        uv = std::lround(-std::sin(angle) * scale * 256);
        vu = std::lround(std::sin(angle) * scale * 256);
        vv = std::lround(std::cos(angle) * scale * 256);
    }
    Yuv operator()(const Yuv& p) const {
        const long u = p.u - 128, v = p.v - 128;
        return {luma[static_cast<std::size_t>(p.y)],
                static_cast<int>(std::clamp(128 + (uu * u + uv * v) / 256, 0L, 255L)),
                static_cast<int>(std::clamp(128 + (vu * u + vv * v) / 256, 0L, 255L))};
    }
    std::array<BYTE, 256> luma{};
    long uu, uv, vu, vv;
};

Yuv pixelAt(const FrameLayout& layout, LONGLONG index, int x, int y, LONG bar) {
    bool inBox = false;
    if (counterPixel(index, x, y, inBox))
        return Bar;
    if (inBox)
        return Black;
    if (x >= bar && x < bar + BarWidth)
        return Bar;
    // The edge runs from the top left to the bottom right.
    return static_cast<LONGLONG>(x) * layout.height > static_cast<LONGLONG>(y) * layout.width ? Light : Dark;
}

} // namespace

LONG barPosition(LONG width, REFERENCE_TIME time) {
    // One pixel every millisecond, wrapping at the right edge.
    const LONG travel = std::max<LONG>(width - BarWidth, 1);
    // Time is in 100 ns units. With width 640 the travel is 624, so at 10 000 000 (one second) the
    // bar is at 1000 % 624 = 376.
    return static_cast<LONG>(time / 10'000 % travel);
}

void drawTestFrameYuy2(BYTE* out, const FrameLayout& layout, LONGLONG index,
                       const PictureControls& controls) {
    const Adjust adjust(controls);
    const REFERENCE_TIME frameStart = index * layout.frameTime;
    for (int y = 0; y < layout.height; ++y) {
        // Even lines belong to the first field, odd lines to the second.
        const LONG bar = barPosition(layout.width, frameStart + (y & 1) * layout.frameTime / 2);
        BYTE* row = out + static_cast<std::size_t>(y) * layout.width * 2;
        // Pairs are written as Y0 U Y1 V with averaged chroma. With an odd width the last column
        // is not written.
        for (int x = 0; x + 1 < layout.width; x += 2) {
            const Yuv a = adjust(pixelAt(layout, index, x, y, bar));
            const Yuv b = adjust(pixelAt(layout, index, x + 1, y, bar));
            row[x * 2] = static_cast<BYTE>(a.y);
            row[x * 2 + 1] = static_cast<BYTE>((a.u + b.u) / 2);
            row[x * 2 + 2] = static_cast<BYTE>(b.y);
            row[x * 2 + 3] = static_cast<BYTE>((a.v + b.v) / 2);
        }
    }
}

void drawTestFrameRgb24(BYTE* out, const FrameLayout& layout, LONGLONG index,
                        const PictureControls& controls) {
    std::vector<BYTE> yuy2(static_cast<std::size_t>(layout.width) * layout.height * 2);
    drawTestFrameYuy2(yuy2.data(), layout, index, controls);
    // Rows are rounded up to a multiple of 4 bytes: width 641 gives 1923 bytes, padded to 1924.
    const std::size_t stride = (static_cast<std::size_t>(layout.width) * 3 + 3) & ~std::size_t(3);
    const auto clamp = [](long value) {
        return static_cast<BYTE>(std::clamp(value, 0L, 255L));
    };
    for (int y = 0; y < layout.height; ++y) {
        const BYTE* from = yuy2.data() + static_cast<std::size_t>(y) * layout.width * 2;
        BYTE* to = out + (layout.height - 1 - y) * stride;
        for (int x = 0; x < layout.width; ++x) {
            // BT.601, studio range.
            const long c = 298 * (from[x * 2] - 16);
            const long d = from[(x & ~1) * 2 + 1] - 128;
            const long e = from[(x & ~1) * 2 + 3] - 128;
            to[x * 3] = clamp((c + 516 * d + 128) >> 8);
            to[x * 3 + 1] = clamp((c - 100 * d - 208 * e + 128) >> 8);
            to[x * 3 + 2] = clamp((c + 409 * e + 128) >> 8);
        }
    }
}

} // namespace zv::dshow
