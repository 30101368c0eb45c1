/*
 * Tests the pseudo-colour kernel: turning palette records into YUV, parsing and loading palette
 * files, and ApplyPColor, which replaces each pixel with the palette record picked by its
 * brightness. PaletteFile builds files as Parse reads them: a little-endian magic, a declared
 * record count N, then four bytes per record. The parse cases show a file is taken only when N is
 * nonzero and the size is exactly 8 + 4N. ApplyPColor is checked on RGB32, RGB24, YUY2 and YVYU,
 * on a palette shorter than the index range, and on row strides and heights.
 */
#include "kernels/pseudo_colour.h"
#include "test_frames.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace mavisto {
namespace {

using testing::Bytes;

// Bytes go lowest first, so 0x11223344 appends 44 33 22 11.
void PutLe32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// A palette file of `count` records; record k = (k, 255 - k, k / 2, 0xEE).
Bytes PaletteFile(std::uint32_t count, std::uint32_t declared, std::uint32_t magic = kPaletteMagic) {
    Bytes b;
    PutLe32(b, magic);
    PutLe32(b, declared);
    for (std::uint32_t k = 0; k < count; ++k) {
        b.insert(b.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                           static_cast<std::uint8_t>(k / 2), 0xEE});
    }
    return b;
}

TEST(PseudoColour, ColourTableEntries) {
    struct Case {
        int e0, e1, e2;
        int y, u, v;
    };
    const Case cases[] = {
        {0, 0, 255, 76, 0xDB, 156}, {255, 0, 0, 29, 111, 0xE7}, {0, 255, 0, 149, 0xB7, 0x7D},
        {255, 255, 255, 255, 0, 0}, {128, 128, 128, 127, 0, 0}, // the double sum is just below 128
        {1, 1, 1, 0, 0, 0},         {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const YuvColour yuv =
            PaletteEntryToYuv(static_cast<std::uint8_t>(c.e0), static_cast<std::uint8_t>(c.e1),
                              static_cast<std::uint8_t>(c.e2));
        EXPECT_EQ(yuv.y, c.y) << c.e0 << "," << c.e1 << "," << c.e2;
        EXPECT_EQ(yuv.u, c.u) << c.e0 << "," << c.e1 << "," << c.e2;
        EXPECT_EQ(yuv.v, c.v) << c.e0 << "," << c.e1 << "," << c.e2;
    }
}

TEST(PseudoColour, PaletteFileChecks) {
    Bytes wrongSize = PaletteFile(4, 4);
    // One byte after four full records makes 25 bytes where 8 + 4 x 4 = 24 is required.
    wrongSize.push_back(0);
    struct Case {
        const char* name;
        Bytes file;
        bool valid;
    };
    // For the overflow case 4 x 2^30 = 2^32, which does not fit 32 bits, and one record gives a
    // 12-byte file.
    const Case cases[] = {
        {"8 bytes", PaletteFile(0, 0), false},
        {"wrong magic", PaletteFile(2, 2, 0x5800FACF), false},
        {"N = 0", PaletteFile(1, 0), false},
        {"size above 8 + 4N", wrongSize, false},
        {"size below 8 + 4N", PaletteFile(2, 3), false},
        {"N = 2^30 overflow", PaletteFile(1, 0x40000000), false},
        {"one record", PaletteFile(1, 1), true},
        {"full", PaletteFile(256, 256), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PColorPalette::Parse(c.file).has_value(), c.valid) << c.name;
    }
}

TEST(PseudoColour, LoadsFromAFile) {
    const auto path = std::filesystem::temp_directory_path() / "mavisto_palette_test.pal";
    // A file is read only as far as the records an index reaches, after its size agreed.
    const struct {
        Bytes file;
        std::size_t records; // 0: refused
    } cases[] = {{PaletteFile(256, 256), 256},
                 {PaletteFile(300, 300), 300},
                 {PaletteFile(256, 300), 0},
                 {PaletteFile(2, 1), 0},
                 {PaletteFile(0, 0), 0}};
    // Each case overwrites the same temporary file; Load returns an empty optional when it
    // refuses, shown here as 0 records.
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
        const auto palette = PColorPalette::Load(path.string());
        EXPECT_EQ(palette ? palette->RecordCount() : 0, c.records) << c.file.size();
    }
    std::filesystem::remove(path);
    // Once the file is removed, Load reports nothing rather than an empty palette.
    EXPECT_FALSE(PColorPalette::Load(path.string()).has_value());
}

TEST(PseudoColour, RgbPixelsTakeTheRecordOfTheirBrightness) {
    const auto palette = PColorPalette::Parse(PaletteFile(256, 256));
    ASSERT_TRUE(palette);
    // Grey x has index x (306 + 601 + 117 = 1024); record bytes land reversed; RGB32's 4th byte stays.
    Bytes rgb32 = {10, 10, 10, 0x77, 200, 200, 200, 0x78};
    // Grey 10 picks record (10, 245, 5) and writes it as 5, 245, 10; grey 200 picks (200, 55,
    // 100), written as 100, 55, 200.
    ApplyPColor(rgb32.data(), PColorLayout::Rgb32, 2, 1, rgb32.size(), *palette);
    EXPECT_EQ(rgb32, (Bytes{5, 245, 10, 0x77, 100, 55, 200, 0x78}));
    Bytes rgb24 = {255, 0, 0, 0, 0, 255};
    ApplyPColor(rgb24.data(), PColorLayout::Rgb24, 2, 1, rgb24.size(), *palette);
    // Index (255 x 306) >> 10 = 76 and (255 x 117) >> 10 = 29.
    EXPECT_EQ(rgb24, (Bytes{38, 179, 76, 14, 226, 29}));
}

TEST(PseudoColour, PairLayoutsUseTheFirstLumaAndTheChroma) {
    const auto palette = PColorPalette::Parse(PaletteFile(256, 256));
    ASSERT_TRUE(palette);
    // Neutral chroma: index Y0 / 2 + 64 = 114; the second luma does not count.
    const YuvColour c = palette->Colour(114);
    Bytes yuy2 = {100, 128, 7, 128};
    ApplyPColor(yuy2.data(), PColorLayout::Yuy2, 2, 1, 4, *palette);
    // The chosen colour's luma goes into both luma slots of the pair.
    EXPECT_EQ(yuy2, (Bytes{c.y, c.u, c.y, c.v}));
    // YVYU: V second, U fourth; index (10 + 2 x 100 + 50) >> 2 = 65.
    const YuvColour d = palette->Colour(65);
    Bytes yvyu = {100, 50, 200, 10};
    ApplyPColor(yvyu.data(), PColorLayout::Yvyu, 2, 1, 4, *palette);
    // Only the byte order differs from YUY2: the colour's V lands second and U fourth.
    EXPECT_EQ(yvyu, (Bytes{d.y, d.v, d.y, d.u}));
}

TEST(PseudoColour, ShortPaletteUsesItsLastRecord) {
    // Three records: brightness 200 is past the end and takes record 2, (2, 253, 1), written as 1,
    // 253, 2.
    const auto palette = PColorPalette::Parse(PaletteFile(3, 3));
    ASSERT_TRUE(palette);
    Bytes rgb = {200, 200, 200};
    ApplyPColor(rgb.data(), PColorLayout::Rgb24, 1, 1, 3, *palette);
    EXPECT_EQ(rgb, (Bytes{1, 253, 2}));
}

TEST(PseudoColour, RowsAndHeights) {
    const auto palette = PColorPalette::Parse(PaletteFile(256, 256));
    ASSERT_TRUE(palette);
    // Two rows 5 bytes apart; the padding byte stays; a non-positive height changes nothing.
    Bytes frame = {10, 10, 10, 0x99, 0x99, 20, 20, 20, 0x99, 0x99};
    Bytes untouched = frame;
    // Height -2 is passed with a 5-byte stride; the frame must stay the same.
    ApplyPColor(frame.data(), PColorLayout::Rgb24, 1, -2, 5, *palette);
    EXPECT_EQ(frame, untouched);
    ApplyPColor(frame.data(), PColorLayout::Rgb24, 1, 2, 5, *palette);
    // The second row's grey 20 picks record (20, 235, 10); bytes 3 and 4 of each row lie past one
    // RGB24 pixel and keep 0x99.
    EXPECT_EQ(frame, (Bytes{5, 245, 10, 0x99, 0x99, 10, 235, 20, 0x99, 0x99}));
}

} // namespace
} // namespace mavisto
