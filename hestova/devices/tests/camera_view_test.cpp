/*
 * Tests for CameraView, which drives a zv::TFWork preview widget, two picture labels and a toggle
 * button, and reports problems through a message callback. The view is built from references to
 * the fixture's widgets, so they must exist before it. toggle and openPreview start the preview on
 * camera channels 0 and 1 and hide the labels. snapshot saves one file per channel, calls the
 * stamping callback once per file, shows both pictures in the labels and closes the preview.
 */
#include "CameraView.h"
#include "PhotoStamp.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hestova {
namespace {

class CameraViewTest : public ::testing::Test {
protected:
    // Every report from the view is collected in messages, so a test can check that there were
    // none, or exactly one.
    CameraViewTest() : view(work, picture1, picture2, control, [this](const QString& m) { messages << m; }) {
        control.setText("打开监控");
        work.setVisible(false);
    }
    QString file(const char* name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    zv::TFWork work;
    QLabel picture1, picture2;
    QPushButton control;
    QStringList messages;
    // Declared last, so it is constructed after every member it refers to and destroyed before
    // them.
    CameraView view;
};

TEST_F(CameraViewTest, ToggleOpensAndClosesThePreview) {
    view.toggle();
    EXPECT_EQ(control.text(), "关闭监控");
    EXPECT_TRUE(work.isPreviewing(0));
    EXPECT_TRUE(work.isPreviewing(1));
    EXPECT_TRUE(picture1.isHidden());
    EXPECT_TRUE(picture2.isHidden());
    view.toggle();
    EXPECT_EQ(control.text(), "打开监控");
    EXPECT_FALSE(picture1.isHidden());
    EXPECT_TRUE(work.isHidden());
    EXPECT_FALSE(work.isOpen());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CameraViewTest, SnapshotStampsShowsAndCloses) {
    view.openPreview();
    QStringList stamped;
    view.snapshot(file("7_ZJ1.jpg"), file("7_ZJ2.jpg"), "7 0",
                  [&](const QString& path, const QString& caption) {
                      stamped << path + "|" + caption;
                      stampPhoto(path.toStdString(), caption, "20261213 19:40:00");
                  });
    EXPECT_EQ(stamped, (QStringList{file("7_ZJ1.jpg") + "|7 0", file("7_ZJ2.jpg") + "|7 0"}));
    EXPECT_FALSE(picture1.pixmap().isNull());
    EXPECT_FALSE(picture2.pixmap().isNull());
    EXPECT_FALSE(work.isOpen());
    EXPECT_EQ(control.text(), "打开监控");
}

TEST_F(CameraViewTest, FailuresOfTheCamera) {
    zv::VideoSettings settings;
    // A device path that does not exist for channel 0 makes opening the preview fail.
    settings.sources[0] = "/dev/video-missing";
    work.setVideoSettings(settings);
    view.toggle();
    // A failed open reports once and leaves the button on its label for a closed preview.
    EXPECT_EQ(messages, QStringList{"摄像头没有安装好，请检查！"});
    EXPECT_EQ(control.text(), "打开监控");

    int stamps = 0;
    // The preview never opened above, so this snapshot runs against a closed camera.
    view.snapshot(file("a.jpg"), file("b.jpg"), "x", [&](const QString&, const QString&) { ++stamps; });
    EXPECT_EQ(stamps, 0); // silent: no message, no stamps
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(control.text(), "打开监控");
}

} // namespace
} // namespace hestova
