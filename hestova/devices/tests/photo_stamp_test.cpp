/*
 * Tests for stampFont and stampPhoto, which rewrites a JPEG file with a time line near the top and
 * a caption near the bottom. Each test writes a flat-coloured picture, or a camera test-pattern
 * picture, into a fresh temporary folder. It stamps the file, reads it back and compares regions
 * against the picture from before stamping. Text regions must gain near-white pixels, while other
 * regions may change only within a small tolerance, since the file is encoded once more.
 */
#include "PhotoStamp.h"
#include "devices/fwork.h"
#include "devices/jpeg_codec.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace hestova {
namespace {

namespace fs = std::filesystem;

// A dark fill far from white, so white text pixels are easy to count.
const QColor ground(40, 70, 110);

class PhotoStampTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable buffer.
        char pattern[] = "/tmp/photo_stamp_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir / "1001_ZJ1.jpg";
    }
    void TearDown() override { fs::remove_all(dir); }

    QImage snapshot(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(ground);
        // The decoded file is returned rather than the filled image, so the later comparisons
        // measure only the stamping pass and not the loss of the first encoding.
        zv::writeJpegFile(image, path);
        return zv::readJpegFile(path);
    }
    // Pixels in the rows [top, bottom) and columns [left, right): how many are near white, and the
    // largest change of a channel against `before`.
    struct Change {
        int white = 0;
        int largest = 0;
    };
    static Change change(const QImage& before, const QImage& after, int left, int top, int right,
                         int bottom) {
        Change result;
        // The bounds are clipped to the image, so a region may extend past its edges.
        for (int y = std::max(top, 0); y < std::min(bottom, after.height()); ++y)
            for (int x = std::max(left, 0); x < std::min(right, after.width()); ++x) {
                const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
                // A pixel counts as near white when all three channels are above 200.
                if (b.red() > 200 && b.green() > 200 && b.blue() > 200)
                    ++result.white;
                result.largest = std::max({result.largest, std::abs(a.red() - b.red()),
                                           std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        return result;
    }

    fs::path dir, path;
};

TEST_F(PhotoStampTest, FontIsAnInstalledCjkFace) {
    const QFont font = stampFont();
    // The font must be 24 pixels high and contain the CJK code point 0x5B8B; on failure the family
    // in use is printed.
    EXPECT_EQ(font.pixelSize(), 24);
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x5B8B))) << QFontInfo(font).family().toStdString();
}

TEST_F(PhotoStampTest, StampsTimeAndCaptionOnly) {
    const QImage before = snapshot(640, 480);
    stampPhoto(path, QString::fromUtf8("20261213001 34560"), QString::fromUtf8("20261213 19:05:00"));
    const QImage after = zv::readJpegFile(path);
    ASSERT_EQ(after.size(), before.size());

    // In a 640 x 480 picture the time is sought in rows 10 to 40 and the caption in rows 450 to
    // 480, both in the first 330 columns.
    EXPECT_GT(change(before, after, 10, 10, 330, 40).white, 50);   // the time
    EXPECT_GT(change(before, after, 10, 450, 330, 480).white, 50); // the caption
    // Away from both texts (and their 16-pixel JPEG blocks) nothing changes.
    EXPECT_LE(change(before, after, 0, 64, 640, 432).largest, 3);
    EXPECT_LE(change(before, after, 352, 0, 640, 480).largest, 3);
}

TEST_F(PhotoStampTest, SnapshotFromTheTestPattern) {
    zv::TFWork camera;
    // SnapToFile on channel 0 of a default TFWork writes a picture of its test pattern, which has
    // detail, unlike the flat fills.
    camera.SnapToFile(0, QString::fromStdString(path.string()));
    const QImage before = zv::readJpegFile(path);
    stampPhoto(path, QString::fromUtf8("20261213001 34560"), QString::fromUtf8("20261213 19:05:00"));
    const QImage after = zv::readJpegFile(path);
    ASSERT_EQ(after.size(), before.size());
    auto changed = [&](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
                // A pixel counts as changed only when some channel moves by more than 60, so a
                // second encoding of a detailed picture is not counted as drawing.
                count += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())}) > 60;
            }
        return count;
    };
    const int h = after.height();
    EXPECT_GT(changed(10, 10, 330, 40), 50);
    EXPECT_GT(changed(10, h - 30, 330, h), 50);
    EXPECT_EQ(changed(0, 64, after.width(), h - 48), 0); // a second JPEG pass, nothing drawn
}

TEST_F(PhotoStampTest, EmptyCaptionDrawsOnlyTheTime) {
    const QImage before = snapshot(320, 240);
    // With an empty caption, all of rows 64 to 240 stay within tolerance, so no bottom line is
    // drawn.
    stampPhoto(path, QString(), QString::fromUtf8("20261213 19:05:00"));
    const QImage after = zv::readJpegFile(path);
    EXPECT_GT(change(before, after, 10, 10, 320, 40).white, 50);
    EXPECT_LE(change(before, after, 0, 64, 320, 240).largest, 3);
}

TEST_F(PhotoStampTest, LowPictureAndStampingTwice) {
    // A picture 24 rows high is lower than the two text lines together. Stamping must still
    // succeed, twice over, and keep the size.
    snapshot(200, 24);
    stampPhoto(path, QString::fromUtf8("凭证 100"), QString::fromUtf8("20261213 19:05:00"));
    stampPhoto(path, QString::fromUtf8("凭证 100"), QString::fromUtf8("20261213 19:06:00"));
    EXPECT_EQ(zv::readJpegFile(path).size(), QSize(200, 24));
}

TEST_F(PhotoStampTest, MissingFileIsSkippedBrokenFileThrows) {
    // A missing file is skipped without an error, and no file is created.
    EXPECT_NO_THROW(stampPhoto(path, "x", "y"));
    EXPECT_FALSE(fs::exists(path));
    std::ofstream(path) << "not a picture";
    // A file that is not a JPEG throws DeviceError and is left as it was: 13 bytes is the length
    // of the text written above.
    EXPECT_THROW(stampPhoto(path, "x", "y"), zv::DeviceError);
    EXPECT_EQ(fs::file_size(path), 13u);
}

} // namespace
} // namespace hestova
