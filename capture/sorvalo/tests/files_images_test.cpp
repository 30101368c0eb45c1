// Picture files written from frames, and images drawn into windows.
#include "com/hresult.h"
#include "files/picture_files.h"
#include "gdi/picture.h"
#include "images/draw_images.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <numeric>
#include <unistd.h>

using namespace sorvalo;
namespace fs = std::filesystem;

namespace {

// Each test gets a temporary directory named by the process id, which TearDown removes.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("sorvalo-files-" + std::to_string(::getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string path(const char* name) const { return (directory / name).string(); }
    static std::vector<std::uint8_t> read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    fs::path directory;
};

// Runs a shell command through popen and returns everything it writes to standard output; pclose
// is the deleter. If popen fails, the result is empty, and so is the result when command -v finds
// nothing.
std::string run(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    std::size_t got = 0;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, got);
    return output;
}

// YUY2 of one colour: luma y, chroma u and v.
std::vector<std::uint8_t> yuyv(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < width * height / 2; ++k)
        bytes.insert(bytes.end(), {y, u, y, v});
    return bytes;
}

} // namespace

// PackedFrame is given as data, length, format (0 RGB24, 1 RGB32, 2 YUY2, as used here), width,
// height and stride. iota fills the bytes 0 to 95.
TEST_F(Files, Rgb24FramesAreWrittenByteForByte) {
    std::vector<std::uint8_t> frame(8 * 4 * 3);
    std::iota(frame.begin(), frame.end(), 0);
    ASSERT_EQ(SaveBmpFile(path("a.bmp").c_str(), {frame.data(), 96, 0, 8, 4, 24}), 0);
    const auto file = read(path("a.bmp"));
    ASSERT_EQ(file.size(), 96u + 54);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), file.begin() + 54));
    // Standard BMP header offsets: file size 96+54 = 150, pixel offset 54, info header size 40,
    // width 8, height 4, bits per pixel 24, image size 96, and horizontal and vertical resolution.
    // Only the low three bytes of each field are compared.
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {2, 150}, {10, 54}, {14, 40}, {18, 8}, {22, 4}, {28, 24}, {34, 96}, {38, 3780}, {42, 3780}};
    for (const auto& [at, value] : fields)
        EXPECT_EQ(file[at] | file[at + 1] << 8 | file[at + 2] << 16, static_cast<int>(value)) << at;
}

TEST_F(Files, PaddedRowsReadBackByAnIndependentReader) {
    if (run("command -v ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    // Width 5: rows of 15 bytes in the data, 16 in the file.
    std::vector<std::uint8_t> frame(5 * 3 * 3);
    std::iota(frame.begin(), frame.end(), 1);
    // Stride 15 = 5*3. The file pads each row to 16, so 3 rows take 48 bytes after the 54-byte
    // header.
    ASSERT_EQ(SaveBmpFile(path("odd.bmp").c_str(), {frame.data(), 45, 0, 5, 3, 15}), 0);
    EXPECT_EQ(read(path("odd.bmp")).size(), 54u + 48);
    // ffmpeg decodes to 45 bytes of unpadded bgr24 with the top line first. The file's padding
    // must therefore be skipped, and its first 15 bytes must equal the data's last row, which
    // starts at byte 30.
    const std::string pixels =
        run("ffmpeg -v error -i '" + path("odd.bmp") + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
    ASSERT_EQ(pixels.size(), 45u);
    // ffmpeg gives the top line first: the data's last row.
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(static_cast<std::uint8_t>(pixels[k]), frame[30 + k]) << k;
}

TEST_F(Files, YuyvAndRgb32AreConvertedBottomUp) {
    // 720 x 576 YUY2 with a stride of 1440 gives 720 x 576 x 3 + 54 bytes.
    const auto grey = yuyv(720, 576, 126, 128, 128);
    ASSERT_EQ(SaveBmpFile(path("pal.bmp").c_str(),
                          {grey.data(), static_cast<std::uint32_t>(grey.size()), 2, 720, 576, 1440}),
              0);
    EXPECT_EQ(fs::file_size(path("pal.bmp")), 720u * 576 * 3 + 54);

    // YUY2 top line white, the rest black: the file's last row is white.
    auto twoLines = yuyv(4, 2, 16, 128, 128);
    std::fill_n(twoLines.begin(), 8, 235);
    twoLines[1] = twoLines[3] = twoLines[5] = twoLines[7] = 128;
    ASSERT_EQ(SaveBmpFile(path("yuy2.bmp").c_str(), {twoLines.data(), 16, 2, 4, 2, 8}), 0);
    const auto file = read(path("yuy2.bmp"));
    ASSERT_EQ(file.size(), 54u + 24);
    // Converted rows are 4*3 = 12 bytes with no padding. File row 0 at byte 54 is the black bottom
    // line (luma 16 gives 0) and file row 1 at byte 66 is the white top line (luma 235 gives 255).
    EXPECT_EQ(file[54], 0);
    EXPECT_EQ(file[54 + 12], 255);

    // RGB32 loses its filler byte.
    const std::vector<std::uint8_t> rgb32{255, 255, 255, 9, 255, 255, 255, 9};
    // RGB32 2 x 1 becomes a 6-byte row padded to 8. Byte 57 is the second pixel's first byte and
    // byte 60 is the first padding byte, which must be 0, not the 9 filler.
    ASSERT_EQ(SaveBmpFile(path("rgb32.bmp").c_str(), {rgb32.data(), 8, 1, 2, 1, 8}), 0);
    const auto converted = read(path("rgb32.bmp"));
    ASSERT_EQ(converted.size(), 54u + 8);
    EXPECT_EQ(converted[57], 255);
    EXPECT_EQ(converted[60], 0) << "padding";
}

TEST_F(Files, BadArgumentsAndUnwritablePaths) {
    const std::vector<std::uint8_t> frame(48, 1);
    const PackedFrame good{frame.data(), 48, 0, 4, 4, 12};
    struct Case {
        const char* name;
        PackedFrame frame;
    };
    // Every case must return -1 from both savers. 4 rows of stride 12 need 48 bytes, so 47 is
    // short. RGB32 at width 4 needs 16 bytes per row, more than stride 12.
    const Case cases[] = {
        {"no data", {nullptr, 48, 0, 4, 4, 12}},
        {"length 0", {frame.data(), 0, 0, 4, 4, 12}},
        {"width 0", {frame.data(), 48, 0, 0, 4, 12}},
        {"height 0", {frame.data(), 48, 0, 4, 0, 12}},
        {"stride 0", {frame.data(), 48, 0, 4, 4, 0}},
        {"format 3", {frame.data(), 48, 3, 4, 4, 12}},
        {"rows beyond the data", {frame.data(), 47, 0, 4, 4, 12}},
        {"RGB32 rows beyond the data", {frame.data(), 48, 1, 4, 4, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveBmpFile(path("bad.bmp").c_str(), c.frame), -1) << c.name;
        EXPECT_EQ(SaveJpgFile(path("bad.jpg").c_str(), c.frame, 80), -1) << c.name;
    }
    // None of the rejected calls may leave a file behind.
    EXPECT_EQ(SaveBmpFile(nullptr, good), -1);
    EXPECT_FALSE(fs::exists(path("bad.bmp")));
    EXPECT_FALSE(fs::exists(path("bad.jpg")));

    // A missing directory gives -2 for BMP and E_FAIL for JPEG, as does a directory given as the
    // JPEG path.
    EXPECT_EQ(SaveBmpFile(path("missing/a.bmp").c_str(), good), -2);
    EXPECT_EQ(SaveJpgFile(path("missing/a.jpg").c_str(), good, 80), zv::com::E_FAIL);
    EXPECT_EQ(SaveJpgFile(directory.c_str(), good, 80), zv::com::E_FAIL);
}

TEST_F(Files, JpegDecodesBackToThePicture) {
    // RGB24 of width 10 with rows padded to 32 bytes: the rows are packed before compression.
    const int width = 10, height = 8, stride = 32;
    std::vector<std::uint8_t> frame(stride * height, 0);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            // Stride 32 is larger than the 30 bytes a row needs; the extra two bytes stay 0. Index
            // 2 of a B, G, R triple is red and index 0 is blue.
            std::uint8_t* pixel = frame.data() + row * stride + x * 3;
            // Bottom-up: rows 4 to 7 are the top half, red; the bottom half is blue.
            pixel[row >= 4 ? 2 : 0] = 220;
        }
    ASSERT_EQ(SaveJpgFile(path("a.jpg").c_str(),
                          {frame.data(), static_cast<std::uint32_t>(frame.size()), 0, width, height, stride},
                          90),
              0);
    const auto decoded = zv::gdi::DecodeJpeg(read(path("a.jpg")));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width(), width);
    for (int x = 0; x < width; ++x) {
        // Decoded pixels are top-down with red in the low byte, so y 1 must be red and y 6 blue in
        // bits 16 to 23. The tolerance of 24 leaves room for JPEG loss.
        const auto top = decoded->pixel(x, 1), bottom = decoded->pixel(x, 6);
        EXPECT_NEAR(top & 0xFF, 220, 24) << x;
        EXPECT_NEAR(top >> 16 & 0xFF, 0, 24) << x;
        EXPECT_NEAR(bottom >> 16 & 0xFF, 220, 24) << x;
        EXPECT_NEAR(bottom & 0xFF, 0, 24) << x;
    }
}

TEST(BufferImage, BitmapsOfEveryFormatAndTheirErrors) {
    const std::vector<std::uint8_t> rgb(5 * 3 * 2, 7);
    CDrawBuffImg image;
    // Construct takes no stride. The 5-pixel rows of 15 bytes are widened to 16 in the bitmap, and
    // byte 15 is zero padding.
    ASSERT_EQ(image.Construct(rgb.data(), 30, 0, 5, 2), 0);
    EXPECT_EQ(image.bitmap().rowLength(), 16) << "width 5";
    EXPECT_EQ(image.bitmap().bits()[15], 0) << "padding";

    // YUY2 8 x 2: the first row, white, is the top line.
    std::vector<std::uint8_t> yuy2 = yuyv(8, 2, 16, 128, 128);
    for (int k = 0; k < 16; k += 2)
        yuy2[k] = 235;
    CDrawBuffImg top;
    ASSERT_EQ(top.Construct(yuy2.data(), 32, 2, 8, 2), 0);
    EXPECT_EQ(top.bitmap().pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(top.bitmap().pixel(0, 1), 0u);

    const std::tuple<const char*, const std::uint8_t*, std::uint32_t, int, int, int, int> cases[] = {
        {"no data", nullptr, 30, 0, 5, 2, -1},
        {"length 0", rgb.data(), 0, 0, 5, 2, -1},
        {"width 0", rgb.data(), 30, 0, 0, 2, -1},
        {"height 0", rgb.data(), 30, 0, 5, 0, -1},
        {"format 3", rgb.data(), 30, 3, 5, 2, -2},
        {"RGB32 rows longer than the data's", rgb.data(), 30, 1, 5, 2, -1},
    };
    // Bad arguments give -1 and an unknown format gives -2. Each failure leaves the bitmap empty.
    for (const auto& [name, data, length, format, width, height, code] : cases) {
        CDrawBuffImg bad;
        EXPECT_EQ(bad.Construct(data, length, format, width, height), code) << name;
        EXPECT_TRUE(bad.bitmap().empty()) << name;
    }
    // A short RGB24 stride: each row takes what its source row has.
    CDrawBuffImg shortRows;
    // 20 bytes for 2 rows of 15: the bitmap's first row holds 7 in bytes 0 to 9 and 0 from byte 10
    // on.
    ASSERT_EQ(shortRows.Construct(rgb.data(), 20, 0, 5, 2), 0);
    EXPECT_EQ(shortRows.bitmap().bits()[9], 7);
    EXPECT_EQ(shortRows.bitmap().bits()[10], 0);
}

TEST(BufferImage, DrawnIntoTheClientAreaOrARectangle) {
    zv::gdi::HWND window = zv::gdi::CreateWindowHandle(8, 4);
    std::vector<std::uint8_t> yuy2 = yuyv(8, 2, 16, 128, 128);
    for (int k = 0; k < 16; k += 2)
        yuy2[k] = 235;
    CDrawBuffImg image;
    ASSERT_EQ(image.Construct(yuy2.data(), 32, 2, 8, 2), 0);
    ASSERT_EQ(image.Draw(window, nullptr), 0);
    auto surface = zv::gdi::ReadSurface(window);
    EXPECT_EQ(surface.at(0, 0), 0xFFFFFFu) << "the first YUY2 row at the top";
    EXPECT_EQ(surface.at(7, 1), 0xFFFFFFu);
    EXPECT_EQ(surface.at(7, 3), 0u);

    const DXRect rect{0, 0, 4, 2};
    zv::gdi::SetClientSize(window, 8, 4);
    ASSERT_EQ(image.Draw(window, &rect), 0);
    surface = zv::gdi::ReadSurface(window);
    EXPECT_EQ(surface.at(3, 0), 0xFFFFFFu);
    EXPECT_EQ(surface.at(3, 1), 0u);
    EXPECT_EQ(surface.at(4, 0), 0u);
    zv::gdi::DestroyWindowHandle(window);
    // Once the window is gone, drawing fails. An image never constructed returns 0 without
    // drawing.
    EXPECT_NE(image.Draw(window, nullptr), 0) << "no window";
    CDrawBuffImg empty;
    EXPECT_EQ(empty.Draw(window, nullptr), 0) << "nothing to draw";
}

TEST_F(Files, FileImagesOfBmpAndJpeg) {
    // 8 x 8, the top half red: the last four rows of the bottom-up data.
    std::vector<std::uint8_t> frame(8 * 8 * 3, 0);
    // In bottom-up data, rows 4 to 7 start at byte 4*24 = 96; every third byte from 98 is red, so
    // the picture's top half is red.
    for (std::size_t k = 4 * 24 + 2; k < frame.size(); k += 3)
        frame[k] = 255;
    ASSERT_EQ(SaveBmpFile(path("a.bmp").c_str(), {frame.data(), 192, 0, 8, 8, 24}), 0);
    ASSERT_EQ(SaveJpgFile(path("a.jpg").c_str(), {frame.data(), 192, 0, 8, 8, 24}, 90), 0);
    zv::gdi::HWND window = zv::gdi::CreateWindowHandle(4, 4);
    for (const char* name : {"a.bmp", "a.jpg"}) {
        CDrawFileImg image;
        ASSERT_EQ(image.Construct(path(name).c_str()), 0) << name;
        ASSERT_EQ(image.Draw(window, nullptr), 0) << name;
        // The surface pixel holds red in bits 16 to 23. For both formats, red at the top left and
        // little red at the bottom left show the picture was not drawn upside down.
        EXPECT_GT(zv::gdi::ReadSurface(window).at(0, 0) >> 16, 0xC0u) << name << ": upright";
        EXPECT_LT(zv::gdi::ReadSurface(window).at(0, 3) >> 16, 0x40u) << name;
    }
    std::ofstream(path("empty.bmp")).flush();
    std::ofstream(path("text.txt")) << "not a picture";
    // Missing and empty files give E_UNEXPECTED, a file that is not a picture gives
    // CTL_E_INVALIDPICTURE, and drawing after any of these fails with E_FAIL.
    const std::pair<const char*, int> cases[] = {{"missing.bmp", zv::com::E_UNEXPECTED},
                                                 {"empty.bmp", zv::com::E_UNEXPECTED},
                                                 {"text.txt", zv::gdi::CTL_E_INVALIDPICTURE}};
    for (const auto& [name, code] : cases) {
        CDrawFileImg image;
        EXPECT_EQ(image.Construct(path(name).c_str()), code) << name;
        EXPECT_EQ(image.Draw(window, nullptr), zv::com::E_FAIL) << name;
    }
    zv::gdi::DestroyWindowHandle(window);
}
