/*
 * Tests BMP decoding across pixel formats and row orders, and its refusal of malformed or
 * unsupported files. It tests the picture loader on colour and grey JPEG, on BMP and on bytes that
 * are neither, and tests stretching into a window surface. Files are built in memory: bmpFile
 * writes a minimal header, and jpegOf encodes a Bitmap24 with libjpeg.
 */
#include "gdi/picture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>

using namespace zv::gdi;

namespace {

// Little-endian, as the BMP header stores its fields.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = value & 0xFF;
    out[at + 1] = (value >> 8) & 0xFF;
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

// A BMP file with a 40-byte header, the extra bytes (palette or masks), then the rows as given.
std::vector<std::uint8_t> bmpFile(int width, int height, int bits, std::uint32_t compression,
                                  const std::vector<std::uint8_t>& extra,
                                  const std::vector<std::uint8_t>& rows) {
    // 14-byte file header plus a 40-byte header, then the extra bytes at 54.
    std::vector<std::uint8_t> file(54 + extra.size());
    file[0] = 'B', file[1] = 'M';
    put32(file, 2, static_cast<std::uint32_t>(file.size() + rows.size()));
    // The pixel offset points right after the extra bytes, so the rows follow them directly.
    put32(file, 10, static_cast<std::uint32_t>(file.size()));
    put32(file, 14, 40);
    put32(file, 18, static_cast<std::uint32_t>(width));
    put32(file, 22, static_cast<std::uint32_t>(height));
    // One plane.
    put16(file, 26, 1);
    put16(file, 28, bits);
    put32(file, 30, compression);
    std::copy(extra.begin(), extra.end(), file.begin() + 54);
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

// Encodes the lines top-down from Bitmap24's blue, green, red bytes. In grey mode libjpeg stores
// one luminance component. The output buffer libjpeg allocated is released with free.
std::vector<std::uint8_t> jpegOf(const Bitmap24& bitmap, bool grey) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = bitmap.width();
    info.image_height = bitmap.height();
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    if (grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < bitmap.height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.line(y));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

} // namespace

TEST(Bmp, PixelFormatsAndRowOrders) {
    const COLORREF red = Rgb(255, 0, 0), green = Rgb(0, 255, 0), blue = Rgb(0, 0, 255),
                   white = Rgb(255, 255, 255);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        int width;
        std::vector<COLORREF> top, bottom; // picture lines
    };
    // Each case lists the expected top and bottom picture lines. Pixel bytes are blue, green, red:
    // in the first case the first stored row is the bottom line, so its 0,0,255 is red. It has 9
    // pixel bytes and 3 of padding.
    const Case cases[] = {
        {"24-bit, width 3, padded rows, bottom-up",
         bmpFile(3, 2, 24, 0, {},
                 {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, /**/ 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         3,
         {white, 0, 0},
         {red, green, blue}},
        {"32-bit, top-down",
         [] {
             auto file =
                 bmpFile(2, 2, 32, 0, {}, {0, 0, 255, 0, 0, 255, 0, 0, /**/ 255, 0, 0, 0, 255, 255, 255, 0});
             // A height of −2 makes the rows top-down, so the first stored row is the top line.
             put32(file, 22, static_cast<std::uint32_t>(-2));
             return file;
         }(),
         2,
         {red, green},
         {blue, white}},
        {"8-bit palette",
         bmpFile(2, 1, 8, 0, {0, 0, 255, 0, 255, 0, 0, 0}, {1, 0, 0, 0}),
         2,
         {blue, red},
         {blue, red}},
        {"1-bit palette",
         bmpFile(3, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0, 0, 0}),
         3,
         {white, 0, white},
         {white, 0, white}},
        {"16-bit 5-5-5", bmpFile(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), 2, {red, blue}, {red, blue}},
        {"16-bit 5-6-5 bit fields",
         bmpFile(2, 1, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0xE0, 0x07, 0xFF, 0xFF}),
         2,
         {green, white},
         {green, white}},
    };
    // Only the top and bottom lines are compared. In the one-line cases they are the same line.
    for (const Case& c : cases) {
        const auto bitmap = DecodeBmp(c.file);
        ASSERT_TRUE(bitmap) << c.name;
        ASSERT_EQ(bitmap->width(), c.width) << c.name;
        for (int x = 0; x < c.width; ++x) {
            EXPECT_EQ(bitmap->pixel(x, 0), c.top[x]) << c.name << " x " << x;
            EXPECT_EQ(bitmap->pixel(x, bitmap->height() - 1), c.bottom[x]) << c.name << " x " << x;
        }
    }
}

TEST(Bmp, RefusesWhatItCannotRead) {
    // Four rows of 12 bytes make exactly 48, so this file decodes, and each case below breaks one
    // thing.
    auto whole = bmpFile(4, 4, 24, 0, {}, std::vector<std::uint8_t>(48, 7));
    ASSERT_TRUE(DecodeBmp(whole));
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"rows cut short", {whole.begin(), whole.end() - 1}},
        {"header cut short", {whole.begin(), whole.begin() + 30}},
        {"not a bitmap", {'G', 'I', 'F', '8', '9', 'a'}},
        {"run-length coded", bmpFile(4, 4, 8, 1, {}, std::vector<std::uint8_t>(64))},
        {"zero width", bmpFile(0, 4, 24, 0, {}, {})},
        {"huge", bmpFile(1 << 20, 1 << 20, 24, 0, {}, {})},
        {"pixels beyond the file",
         [&] {
             auto file = whole;
             // The pixel offset lies past the end of the file.
             put32(file, 10, 1u << 31);
             return file;
         }()},
    };
    for (const auto& [name, file] : cases)
        EXPECT_FALSE(DecodeBmp(file)) << name;
    EXPECT_FALSE(LoadBmpFile("/nonexistent/picture.bmp"));
}

TEST(Picture, LoaderReadsBmpAndJpegAndRefusesOthers) {
    Bitmap24 source(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            source.setPixel(x, y, y < 4 ? Rgb(230, 20, 20) : Rgb(20, 20, 230));
    for (const bool grey : {false, true}) {
        Picture picture;
        ASSERT_EQ(LoadPicture(jpegOf(source, grey), &picture), 0);
        ASSERT_EQ(picture.bitmap.width(), 16);
        EXPECT_EQ(picture.himetricWidth, 16 * 2540 / 96);
        const COLORREF top = picture.bitmap.pixel(8, 1), bottom = picture.bitmap.pixel(8, 6);
        if (grey) {
            // In grey all three channels are equal. The luminance of this red exceeds that of this
            // blue, so comparing the low byte is enough.
            EXPECT_GT(top & 0xFF, bottom & 0xFF) << "red is lighter than blue";
        } else {
            EXPECT_GT(top & 0xFF, 180u) << "the top is red";
            EXPECT_GT(bottom >> 16 & 0xFF, 180u) << "the bottom is blue";
        }
    }
    Picture picture;
    // A 1×1 24-bit file whose row is padded to 4 bytes. The bytes 1,2,3 are blue, green, red,
    // giving Rgb(3,2,1).
    ASSERT_EQ(LoadPicture(bmpFile(1, 1, 24, 0, {}, {1, 2, 3, 0}), &picture), 0);
    EXPECT_EQ(picture.bitmap.pixel(0, 0), Rgb(3, 2, 1));

    auto cut = jpegOf(source, false);
    cut.resize(cut.size() - 20);
    // Bytes that are neither format, no bytes at all, and a start-of-image marker followed by a
    // marker with no data all yield the error code.
    for (const auto& bytes :
         {std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, std::vector<std::uint8_t>{},
          std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}})
        EXPECT_EQ(LoadPicture(bytes, &picture), CTL_E_INVALIDPICTURE);
    // A truncated JPEG still decodes (libjpeg fills the rest), as the platform's loader does.
    EXPECT_TRUE(DecodeJpeg(cut));
}

TEST(Picture, StretchedUprightIntoTheWindow) {
    // A 2×2 bitmap stretched into a 4×4 window, so each source pixel covers a 2×2 block. Red at
    // (0,0) fills (0,0) to (1,1), blue at (1,1) reaches (3,3), and the unset pixel (1,0) leaves
    // (3,0) black.
    HWND window = CreateWindowHandle(4, 4);
    Bitmap24 bitmap(2, 2);
    bitmap.setPixel(0, 0, Rgb(255, 0, 0));
    bitmap.setPixel(1, 1, Rgb(0, 0, 255));
    EXPECT_EQ(StretchBitmap(window, {0, 0, 4, 4}, bitmap), 2);
    const Surface surface = ReadSurface(window);
    EXPECT_EQ(surface.at(0, 0), 0xFF0000u);
    EXPECT_EQ(surface.at(1, 1), 0xFF0000u);
    EXPECT_EQ(surface.at(3, 3), 0x0000FFu);
    EXPECT_EQ(surface.at(3, 0), 0u);
    DestroyWindowHandle(window);
    // Once the window is destroyed, nothing is drawn and 0 is returned.
    EXPECT_EQ(StretchBitmap(window, {0, 0, 4, 4}, bitmap), 0);
}
