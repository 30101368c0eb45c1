/*
 * Tests the capture window TFWork with the built-in test-pattern cameras, and also the V4L2 source
 * and the reading of video settings. The fixture makes a fresh temporary directory for snapshot
 * files in each test and removes it afterwards. openPreview repeats the window's call order: open
 * the video, then set each channel's rectangle just before starting its preview. Other tests cover
 * closing more than once, the DeviceError failures and their messages, YUYV colour conversion and
 * the ini defaults.
 */
#include "devices/fwork.h"
#include "devices/jpeg_codec.h"
#include "devices/test_pattern_source.h"
#include "devices/v4l2_source.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

class FWorkTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the array must be writable, and it then holds
        // the directory path.
        char pattern[] = "/tmp/fwork_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The window's open-preview sequence.
    void openPreview() {
        work.OpenVideo();
        work.SetChannelWindow(0, 1, 1, 350, 321);
        work.StartPreview();
        work.SetChannelWindow(1, 351, 1, 701, 321);
        work.StartPreview();
    }
    QString file(const char* name) const { return QString::fromStdString((dir / name).string()); }

    fs::path dir;
    TFWork work;
};

TEST_F(FWorkTest, PreviewDrawsBothChannelsInTheirWindows) {
    work.show();
    openPreview();
    EXPECT_TRUE(work.isPreviewing(0));
    EXPECT_TRUE(work.isPreviewing(1));
    const QImage first = work.grab().toImage();
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::black)); // outside both channel windows
    // These points lie near the middle of each channel's rectangle from openPreview, where the
    // colour bars are drawn.
    EXPECT_NE(first.pixelColor(175, 40), QColor(Qt::black));
    EXPECT_NE(first.pixelColor(525, 40), QColor(Qt::black));
    // Three preview intervals give the redraw time to show the drifting bars and the running
    // clock, so the new grab differs.
    QTest::qWait(3 * TFWork::previewIntervalMs);
    EXPECT_NE(work.grab().toImage(), first); // the picture moves
}

TEST_F(FWorkTest, SnapshotsAreCompleteJpegFiles) {
    openPreview();
    work.SnapToFile(0, file("1001_ZJ1.jpg"));
    work.SnapToFile(1, file("1001_ZJ2.jpg"));
    // Both files decode at the test pattern's full 640 × 480, which shows that each JPEG was
    // written completely.
    for (const char* name : {"1001_ZJ1.jpg", "1001_ZJ2.jpg"})
        EXPECT_EQ(readJpegFile(dir / name).size(),
                  QSize(TestPatternSource::width, TestPatternSource::height));
    work.CloseVideo();
    work.SnapToFile(0, file("closed.jpg")); // closed video: the channel is opened for the picture
    EXPECT_FALSE(readJpegFile(dir / "closed.jpg").isNull());
}

TEST_F(FWorkTest, CloseIsHarmlessWhenClosed) {
    work.CloseVideo();
    openPreview();
    work.CloseVideo();
    work.CloseVideo();
    EXPECT_FALSE(work.isOpen());
    EXPECT_FALSE(work.isPreviewing(0));
}

TEST_F(FWorkTest, FailuresThrow) {
    // Each of these throws: StartPreview before OpenVideo, snapping channel 2, and a path whose
    // directory does not exist.
    EXPECT_THROW(work.StartPreview(), DeviceError); // not open
    EXPECT_THROW(work.SnapToFile(2, file("x.jpg")), DeviceError);
    EXPECT_THROW(work.SnapToFile(0, file("no-dir/x.jpg")), DeviceError);

    VideoSettings settings;
    settings.sources[1] = "/dev/video-missing";
    work.setVideoSettings(settings);
    try {
        work.OpenVideo();
        FAIL() << "opened a missing camera";
    } catch (const DeviceError& error) {
        // The error text must name the device path that failed.
        EXPECT_NE(std::string(error.what()).find("/dev/video-missing"), std::string::npos) << error.what();
    }
    // A failed open leaves the video closed.
    EXPECT_FALSE(work.isOpen());
    // A source name that is neither the test camera nor an existing device also makes OpenVideo
    // throw.
    settings.sources[1] = "camera7";
    work.setVideoSettings(settings);
    EXPECT_THROW(work.OpenVideo(), DeviceError);
}

TEST(V4l2Source, RefusesWhatIsNotACaptureDevice) {
    try {
        V4l2Source source("/dev/null");
        FAIL() << "opened /dev/null";
    } catch (const DeviceError& error) {
        EXPECT_NE(std::string(error.what()).find("not a video device"), std::string::npos) << error.what();
    }
}

TEST(V4l2Source, YuyvConversion) {
    // Two pixel pairs: white and black sharing chroma, then pure red (Y 81, U 90, V 240).
    const std::uint8_t yuyv[] = {235, 128, 16, 128, 81, 90, 81, 240};
    // Four pixels in one row of 8 bytes; each YUYV group packs two luma samples that share one U
    // and one V.
    const QImage image = yuyvToImage(yuyv, 4, 1, 8);
    auto near = [&](int x, QColor expected) {
        const QColor c = image.pixelColor(x, 0);
        // The tolerance of 3 allows for rounding in the conversion.
        EXPECT_NEAR(c.red(), expected.red(), 3) << x;
        EXPECT_NEAR(c.green(), expected.green(), 3) << x;
        EXPECT_NEAR(c.blue(), expected.blue(), 3) << x;
    };
    near(0, Qt::white);
    near(1, Qt::black);
    near(2, QColor(255, 0, 0));
    near(3, QColor(255, 0, 0));
}

TEST(VideoSettings, ReadFromTheIni) {
    char pattern[] = "/tmp/video_settings_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path path = fs::path(pattern) / "qz.ini";
    IniFile ini(path);
    // Without an ini file, channel 0 reads as the built-in test camera. Writing the key channel1
    // under 摄像头 sets sources[1], and sources[0] keeps its default.
    EXPECT_EQ(readVideoSettings(ini).sources[0], "test");
    ini.writeString("摄像头", "channel1", "/dev/video2");
    const auto settings = readVideoSettings(ini);
    EXPECT_EQ(settings.sources[0], "test");
    EXPECT_EQ(settings.sources[1], "/dev/video2");
    fs::remove_all(pattern);
}

} // namespace
} // namespace zv
