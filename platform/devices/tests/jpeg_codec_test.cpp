/*
 * Checks the JPEG read and write helpers against files in a new temporary directory for each test.
 * One test writes a filled image, checks the file's first and last markers, reads it back,
 * compares the size and a centre pixel, and checks that the directory holds nothing else. The
 * other test expects DeviceError for bad and missing input, and expects the earlier file to be
 * left unchanged after a failed write.
 */
#include "devices/jpeg_codec.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace zv {
namespace {

namespace fs = std::filesystem;

class JpegCodecTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so the array must be writable, and it
        // holds the created directory's name afterwards.
        char pattern[] = "/tmp/jpeg_codec_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string bytesOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir;
};

TEST_F(JpegCodecTest, RoundTripKeepsSizeAndColours) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const fs::path path = dir / "a.jpg";
    writeJpegFile(image, path);

    const std::string bytes = bytesOf(path);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8");             // start of image
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xff\xd9"); // end of image: complete
    const QImage back = readJpegFile(path);
    ASSERT_EQ(back.size(), image.size());
    const QColor c = back.pixelColor(32, 24);
    // JPEG is lossy, so each channel is compared within 4 of the fill colour rather than exactly.
    EXPECT_NEAR(c.red(), 200, 4);
    EXPECT_NEAR(c.green(), 40, 4);
    EXPECT_NEAR(c.blue(), 90, 4);
    EXPECT_EQ(fs::directory_iterator(dir)->path(), path); // no temporary left behind
}

TEST_F(JpegCodecTest, FailuresThrowAndKeepTheOldFile) {
    const fs::path text = dir / "not.jpg";
    std::ofstream(text) << "hello";
    EXPECT_THROW(readJpegFile(text), DeviceError);
    EXPECT_THROW(readJpegFile(dir / "missing.jpg"), DeviceError);
    EXPECT_THROW(decodeJpeg(nullptr, 0), DeviceError);

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_THROW(writeJpegFile(image, dir / "no-such-dir" / "a.jpg"), DeviceError);
    EXPECT_THROW(writeJpegFile(QImage(), text), DeviceError);
    EXPECT_EQ(bytesOf(text), "hello");
}

} // namespace
} // namespace zv
