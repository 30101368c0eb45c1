#include "colour/yv12.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace sorvalo;

namespace {

struct Bgr {
    int b, g, r;
};

// A packed BGR picture of exactly its bytes (no slack for an over-read to hide in).
std::vector<std::uint8_t> bgrPicture(int width, int height, int pixelBytes, Bgr (*colour)(int x, int y)) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * pixelBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgr c = colour(x, y);
            std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * width + x) * pixelBytes;
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    return bytes;
}

Bgr blocks(int x, int y) {
    return y < 2 ? Bgr{200, 40, 30} : x < 2 ? Bgr{20, 220, 60} : Bgr{128, 128, 128};
}

} // namespace

TEST(Yv12, StudioRangeLimitsForWhiteAndBlack) {
    for (const int pixelBytes : {3, 4}) {
        const auto white = bgrPicture(2, 2, pixelBytes, [](int, int) { return Bgr{255, 255, 255}; });
        const auto black = bgrPicture(2, 2, pixelBytes, [](int, int) { return Bgr{0, 0, 0}; });
        Yv12Picture planes(2, 2);
        for (const auto& [picture, luma] : {std::pair{&white, 235}, std::pair{&black, 16}}) {
            (pixelBytes == 3 ? BgrToYv12 : BgraToYv12)(picture->data(), 2 * pixelBytes, false, planes);
            EXPECT_EQ(planes.y(0)[0], luma);
            EXPECT_EQ(planes.y(1)[1], luma);
            EXPECT_EQ(planes.u(0)[0], 128);
            EXPECT_EQ(planes.v(0)[0], 128);
        }
    }
}

TEST(Yv12, RoundTripsOfEveryPackedFormatOnOddSizes) {
    // 5 x 3: the working planes are 6 x 4; the packed pictures have not a byte more than they need.
    const int width = 5, height = 3;
    for (const int pixelBytes : {3, 4}) {
        const auto source = bgrPicture(width, height, pixelBytes, blocks);
        Yv12Picture planes(width, height);
        (pixelBytes == 3 ? BgrToYv12 : BgraToYv12)(source.data(), width * pixelBytes, false, planes);
        std::vector<std::uint8_t> back(source.size(), 0xEE);
        (pixelBytes == 3 ? Yv12ToBgr : Yv12ToBgra)(planes, back.data(), width * pixelBytes, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Every 2 x 2 block is of one colour (the spare column and line repeat the last ones).
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * pixelBytes;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(back[at + k], source[at + k], 4) << pixelBytes << " " << x << "," << y;
                if (pixelBytes == 4) {
                    EXPECT_EQ(back[at + 3], 0);
                }
            }
    }
    // YUY2 of odd width: 10 bytes a row, the last pixel without a V byte of its own.
    // clang-format off
    std::vector<std::uint8_t> yuyv{81, 90, 82, 240, 83, 90, 84, 240, 85, 90,
                                   81, 90, 82, 240, 83, 90, 84, 240, 85, 90,
                                   16, 128, 16, 128, 235, 128, 235, 128, 16, 128};
    // clang-format on
    Yv12Picture planes(width, height);
    YuyvToYv12(yuyv.data(), 10, false, planes);
    std::vector<std::uint8_t> back(yuyv.size(), 0xEE);
    Yv12ToYuyv(planes, back.data(), 10, false);
    for (std::size_t k = 0; k < 20; ++k)
        EXPECT_EQ(back[k], yuyv[k]) << k;
    EXPECT_EQ(back[24], 235) << "lumas are kept";
}

TEST(Yv12, RowOrderReversedOnRequest) {
    const auto source = bgrPicture(2, 4, 3, [](int, int y) {
        return y == 0 ? Bgr{255, 255, 255} : Bgr{0, 0, 0};
    });
    Yv12Picture planes(2, 4);
    BgrToYv12(source.data(), 6, true, planes);
    EXPECT_EQ(planes.y(3)[0], 235) << "the first row became the last line";
    EXPECT_EQ(planes.y(0)[0], 16);
    std::vector<std::uint8_t> back(24);
    Yv12ToBgr(planes, back.data(), 6, true);
    EXPECT_EQ(back[0], 255) << "and back again";
    EXPECT_EQ(back[18], 0);
}
