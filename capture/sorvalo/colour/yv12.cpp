/*
 * Converts packed BGR, BGRA and YUYV pictures to a planar picture of a Y plane followed by U and V
 * planes at half width and half height, and converts back. Yv12Picture keeps all three planes in
 * one vector sized on even working dimensions. Conversions into planar form walk those working
 * sizes and clamp every packed read to the last real column and row. Conversions back walk only
 * the real width and height, so the spare column or line is never written out. packedRow is shared
 * by all six conversions and maps a planar line to a packed row, reversed or not.
 */
#include "colour/yv12.h"

#include <algorithm>

namespace sorvalo {

namespace {

// Saturates to a byte: 300 becomes 255 and -5 becomes 0.
std::uint8_t clip(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::uint8_t lumaOf(int r, int g, int b) {
    // Fixed-point BT.601 luma in 1/256 steps, which stays within 16 to 235 without clipping: white
    // (255, 255, 255) gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 128 >> 8 =
    // 0, plus 16 is 16.
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// From the sums of four pixels' components.
std::uint8_t blueDifferenceOf(int r, int g, int b) {
    // The shift by 10 divides by 256 for the weights and by 4 for the four summed pixels at once,
    // and 512 rounds. Four blue pixels (b = 1020) give (112 * 1020 + 512) >> 10 = 112, plus 128 is
    // 240; any grey gives 128, because the weights sum to zero.
    return clip(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
}
std::uint8_t redDifferenceOf(int r, int g, int b) {
    // Same scaling as the blue difference: four red pixels (r = 1020) give 240, and grey gives
    // 128.
    return clip(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
}

const std::uint8_t* packedRow(const std::uint8_t* source, int stride, bool reverse, int line, int height) {
    const int row = reverse ? height - 1 - std::min(line, height - 1) : std::min(line, height - 1);
    return source + static_cast<std::ptrdiff_t>(row) * stride;
}

template <int BytesPerPixel>
void rgbToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target) {
    const int width = target.width(), height = target.height();
    // An empty picture returns here; otherwise width - 1 and height - 1 below would be -1.
    if (width == 0 || height == 0)
        return;
    // Each pass fills two Y lines and the one chroma line they share.
    for (int line = 0; line < target.lumaLines(); line += 2) {
        const std::uint8_t* rows[2] = {packedRow(source, stride, reverse, line, height),
                                       packedRow(source, stride, reverse, line + 1, height)};
        for (int x = 0; x < target.lumaStride(); x += 2) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 2; ++k)
                for (int dx = 0; dx < 2; ++dx) {
                    // A column past the edge reads the last real pixel. With width 5, x + dx = 5
                    // reads column 4 and fills the luma plane's spare column.
                    const std::uint8_t* pixel = rows[k] + std::min(x + dx, width - 1) * BytesPerPixel;
                    // Packed bytes are blue, green, red, so pixel[2] is red.
                    target.y(line + k)[x + dx] = lumaOf(pixel[2], pixel[1], pixel[0]);
                    b += pixel[0], g += pixel[1], r += pixel[2];
                }
            // One U and one V sample per 2x2 block, taken from the block's summed components.
            target.u(line / 2)[x / 2] = blueDifferenceOf(r, g, b);
            target.v(line / 2)[x / 2] = redDifferenceOf(r, g, b);
        }
    }
}

template <int BytesPerPixel>
void yv12ToRgb(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse) {
    const int width = source.width(), height = source.height();
    for (int line = 0; line < height; ++line) {
        // The const that packedRow adds is removed; the target rows are writable.
        std::uint8_t* row = const_cast<std::uint8_t*>(packedRow(target, stride, reverse, line, height));
        const std::uint8_t* y = source.y(line);
        const std::uint8_t* u = source.u(line / 2);
        const std::uint8_t* v = source.v(line / 2);
        for (int x = 0; x < width; ++x) {
            // c scales luma by 298/256 so that 16 to 235 spans 0 to 255, and d and e centre chroma
            // on 0. Y = 235 with U = V = 128 gives (298 * 219 + 128) >> 8 = 255 in every channel.
            const int c = 298 * (y[x] - 16), d = u[x / 2] - 128, e = v[x / 2] - 128;
            std::uint8_t* pixel = row + x * BytesPerPixel;
            pixel[0] = clip((c + 516 * d + 128) >> 8);
            pixel[1] = clip((c - 100 * d - 208 * e + 128) >> 8);
            pixel[2] = clip((c + 409 * e + 128) >> 8);
            if constexpr (BytesPerPixel == 4)
                pixel[3] = 0;
        }
    }
}

} // namespace

// Negative sizes become 0. The vector holds one luma plane and a quarter of it for each chroma
// plane: 5x3 works as 6x4, which is 24 + 6 + 6 = 36 bytes.
Yv12Picture::Yv12Picture(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      planes_(static_cast<std::size_t>(lumaStride()) * lumaLines() * 3 / 2) {}

void BgrToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target) {
    rgbToYv12<3>(source, stride, reverse, target);
}

void BgraToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target) {
    rgbToYv12<4>(source, stride, reverse, target);
}

// Copies the Y bytes as they are and averages each chroma byte over the two rows of a line pair,
// without any colour arithmetic.
void YuyvToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target) {
    const int width = target.width(), height = target.height();
    if (width == 0 || height == 0)
        return;
    // Within a row only width x 2 bytes are read: an odd width's last pair has no V byte of its own.
    const auto chromaAt = [width](const std::uint8_t* row, int pair, int offset) {
        const int at = pair * 4 + offset;
        // With width 3, 6 bytes are read, so V of pair 1 (at 7) falls back to byte 3, the V of
        // pair 0. With width 1 the only pair has no V byte and gets the neutral 128.
        return at < width * 2 ? row[at] : pair > 0 ? row[at - 4] : std::uint8_t{128};
    };
    for (int line = 0; line < target.lumaLines(); line += 2) {
        const std::uint8_t* rows[2] = {packedRow(source, stride, reverse, line, height),
                                       packedRow(source, stride, reverse, line + 1, height)};
        for (int k = 0; k < 2; ++k)
            for (int x = 0; x < target.lumaStride(); ++x)
                target.y(line + k)[x] = rows[k][std::min(x, width - 1) * 2];
        for (int pair = 0; pair < target.chromaStride(); ++pair) {
            target.u(line / 2)[pair] =
                static_cast<std::uint8_t>((chromaAt(rows[0], pair, 1) + chromaAt(rows[1], pair, 1) + 1) >> 1);
            target.v(line / 2)[pair] =
                static_cast<std::uint8_t>((chromaAt(rows[0], pair, 3) + chromaAt(rows[1], pair, 3) + 1) >> 1);
        }
    }
}

void Yv12ToBgr(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse) {
    yv12ToRgb<3>(source, target, stride, reverse);
}

void Yv12ToBgra(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse) {
    yv12ToRgb<4>(source, target, stride, reverse);
}

void Yv12ToYuyv(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse) {
    const int width = source.width(), height = source.height();
    for (int line = 0; line < height; ++line) {
        std::uint8_t* row = const_cast<std::uint8_t*>(packedRow(target, stride, reverse, line, height));
        for (int x = 0; x < width; ++x) {
            row[x * 2] = source.y(line)[x];
            // Each pixel pair shares chroma column x / 2: the even pixel carries U and the odd
            // pixel carries V.
            row[x * 2 + 1] = x % 2 == 0 ? source.u(line / 2)[x / 2] : source.v(line / 2)[x / 2];
        }
    }
}

} // namespace sorvalo
