// The weighbridge services of the service object in a started depot program.
#include "CoreWindows.h"
#include "HestovaEnvironment.h"
#include "NeoNumLED.h"
#include "TfmComSet.h"
#include "TfmWait.h"
#include "WindowOpener.h"
#include "devices/jpeg_codec.h"
#include "forms/testing/scripted_dialogs.h"
#include "serial/testing/pseudo_terminal.h"
#include "testing/wait_scale.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One started program for the suite: setting up its database is the slow part.
class ScaleServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        environment = new hestova::testing::HestovaEnvironment;
        environment->connect();
        environment->writeIni("称重器", "current", "1");
        environment->writeIni("称重器1", "comport", "1");
        environment->writeIni("称重器1", "keychar", ",");
        environment->writeIni("称重器1", "strstart", "3");
        environment->writeIni("称重器1", "strlen", "6");
        environment->writeIni("称重器1", "threshold", "1");
    }
    static void TearDownTestSuite() {
        delete environment;
        environment = nullptr;
    }
    ScaleServices() : env(*environment) { ports.link(1, line.slavePath()); }
    void weighbridge(const char* on) {
        env.admin.exec("update sysvexo set content=? where code=1003", {std::string(on)});
    }

    static inline hestova::testing::HestovaEnvironment* environment = nullptr;
    hestova::testing::HestovaEnvironment& env;
    zv::forms::testing::ScriptedDialogs dialogs;
    zv::testing::PseudoTerminal line;
    zv::testing::ComPortFolder ports;
    zv::TMSComm comm;
    QLineEdit weight;
    hestova::TNeoNumLED led;
};

TEST_F(ScaleServices, SwitchedOffTheWeightIsTyped) {
    weighbridge("0");
    weight.setReadOnly(true);
    fmWait->OpenScalePort(&comm, &weight);
    EXPECT_FALSE(weight.isReadOnly());
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(ScaleServices, FramesReachTheLed) {
    weighbridge("1");
    fmWait->ConnectScale(&comm, &led, &weight);
    fmWait->OpenScalePort(&comm, &weight);
    ASSERT_TRUE(comm.PortOpen());
    EXPECT_TRUE(weight.isReadOnly());
    EXPECT_EQ(fmWait->FrameStart, 3);
    EXPECT_EQ(fmWait->FrameLength, 6);
    EXPECT_EQ(fmWait->FrameReversed, 0);
    EXPECT_EQ(fmWait->ExtractWeight("A1,+012340B"), "012340");

    const std::string frames = "A1,+0345";
    line.send({frames.begin(), frames.end()});
    QTest::qWait(50);
    EXPECT_EQ(led.Text(), "00"); // half a frame shows nothing
    const std::string rest = "60BA1,+";
    line.send({rest.begin(), rest.end()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "034560"; }, zv::scaledWait(3000)));
}

TEST_F(ScaleServices, OpenFailureIsReported) {
    weighbridge("1");
    ports.unlink(1);
    dialogs.expectMessage("称重器没有设置好，请检查1。");
    fmWait->OpenScalePort(&comm, &weight);
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(ScaleServices, StampPhoto) {
    const QString path = QDir(env.programFolder()).filePath("1001_ZJ1.jpg");
    fmWait->StampPhoto(path, "1001 0"); // no file: nothing happens
    EXPECT_FALSE(QFile::exists(path));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    zv::writeJpegFile(picture, path.toStdString());
    fmWait->StampPhoto(path, "1001 34560");
    const QImage stamped = zv::readJpegFile(path.toStdString());
    int white = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 200; ++x)
            white += qGray(stamped.pixel(x, y)) > 200;
    EXPECT_GT(white, 50);
}

TEST_F(ScaleServices, RibbonOpensTheSettingsWindow) {
    hestova::registerCoreWindows();
    ASSERT_TRUE(hestova::isWindowRegistered("TfmComSet"));
    dialogs.expectModal("fmComSet", [](QDialog& window) {
        auto& settings = dynamic_cast<hestova::TfmComSet&>(window);
        EXPECT_EQ(settings.edtKeyChar->text(), ",");
        EXPECT_EQ(settings.windowTitle(), "称重仪器设置");
        return 0;
    });
    hestova::openWindow(*std::find_if(hestova::ribbonActions().begin(), hestova::ribbonActions().end(),
                                      [](const auto& a) { return a.name == "actComSet"; }),
                        nullptr);
}

} // namespace
