// Packed pictures to planar YV12 and back, BT.601 studio range (luma 16 to 235, chroma 16 to 240).
// The planes are made on even working sizes, so odd widths and heights convert without reading or
// writing outside the packed pictures: the last column and line are repeated into the spare ones.
// Each call states whether it reverses the row order on the way.
#pragma once

#include <cstdint>
#include <vector>

namespace sorvalo {

class Yv12Picture {
public:
    Yv12Picture(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Working sizes: width and height rounded up to even.
    int lumaStride() const { return (width_ + 1) & ~1; }
    int lumaLines() const { return (height_ + 1) & ~1; }
    int chromaStride() const { return lumaStride() / 2; }

    std::uint8_t* y(int line) { return planes_.data() + static_cast<std::size_t>(line) * lumaStride(); }
    std::uint8_t* u(int line) { return chroma(0) + static_cast<std::size_t>(line) * chromaStride(); }
    std::uint8_t* v(int line) { return chroma(1) + static_cast<std::size_t>(line) * chromaStride(); }
    const std::uint8_t* y(int line) const { return const_cast<Yv12Picture*>(this)->y(line); }
    const std::uint8_t* u(int line) const { return const_cast<Yv12Picture*>(this)->u(line); }
    const std::uint8_t* v(int line) const { return const_cast<Yv12Picture*>(this)->v(line); }

private:
    std::uint8_t* chroma(int plane) {
        const std::size_t luma = static_cast<std::size_t>(lumaStride()) * lumaLines();
        return planes_.data() + luma + plane * luma / 4;
    }

    int width_;
    int height_;
    std::vector<std::uint8_t> planes_;
};

// Rows of the packed picture are stride bytes apart; reverse: its first row becomes the last line
// of the planar picture. The packed picture has the planar picture's width and height.
void BgrToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target);
void BgraToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target);
void YuyvToYv12(const std::uint8_t* source, int stride, bool reverse, Yv12Picture& target);

void Yv12ToBgr(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse);
// The fourth byte of each pixel is 0.
void Yv12ToBgra(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse);
// With an odd width the last pixel's pair holds its luma and U byte only.
void Yv12ToYuyv(const Yv12Picture& source, std::uint8_t* target, int stride, bool reverse);

} // namespace sorvalo
