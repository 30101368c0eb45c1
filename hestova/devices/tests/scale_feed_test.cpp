// Frames from the scale simulator over a pseudo-terminal, through the serial-port control and the
// receive rule, onto the LED.
#include "ScaleFeed.h"
#include "forms/testing/scripted_dialogs.h"

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace hestova {
namespace {

namespace fs = std::filesystem;

struct Line {
    std::vector<std::string> simulatorOptions;
    FrameFields fields;
    FrameCut cut;
    short threshold;
};

class ScaleLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/scale_feed_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::setenv("SERIAL_PORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (simulator.state() != QProcess::NotRunning) {
            simulator.terminate();
            simulator.waitForFinished(3000);
        }
        fs::remove_all(dir);
    }

    void startSimulator(const std::vector<std::string>& options) {
        QStringList arguments{"--link", QString::fromStdString((dir / "COM1").string()), "--interval", "20"};
        for (const auto& option : options)
            arguments << QString::fromStdString(option);
        simulator.start(SCALE_SIM, arguments);
        ASSERT_TRUE(simulator.waitForStarted(3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "COM1"); }, 3000));
    }

    fs::path dir;
    QProcess simulator;
};

class ScaleFeedTest : public ScaleLineTest, public ::testing::WithParamInterface<Line> {};

TEST_P(ScaleFeedTest, WeightsReachTheLed) {
    const Line& line = GetParam();
    startSimulator(line.simulatorOptions);

    zv::TMSComm comm;
    TNeoNumLED led;
    int failures = 0;
    ScaleFeed feed(
        comm, led, [&] { return line.fields; }, [&] { return line.cut; }, [&] { ++failures; });
    std::set<QString> shown;
    QObject::connect(&feed, &ScaleFeed::weightShown, [&](const QString& text) { shown.insert(text); });

    comm.setCommPort(1);
    comm.setInBufferSize(256);
    comm.setSettings("9600,n,8,1");
    comm.setInputLen(0);
    comm.setRThreshold(line.threshold);
    comm.setPortOpen(true);

    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "034560"; }, 5000)) << led.Text().toStdString();
    simulator.write("12340\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "012340"; }, 5000)) << led.Text().toStdString();
    QTest::qWait(200);
    EXPECT_EQ(shown, (std::set<QString>{"034560", "012340"})); // never a partial or damaged reading
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, ScaleFeedTest,
                         ::testing::Values(
                             // Split and garbled frames, one receive event per arriving piece.
                             Line{{"--weight", "34560", "--format", "comma", "--split", "--garble", "3"},
                                  {3, 6, 0},
                                  {",", 3, 6},
                                  1},
                             // The indicator sends backwards.
                             Line{{"--weight", "34560", "--format", "comma", "--reverse", "--split",
                                   "--garble", "4"},
                                  {3, 6, 1},
                                  {",", 3, 6},
                                  1},
                             // No key characters: whole frames counted from their first byte.
                             Line{{"--weight", "34560", "--format", "stx"}, {3, 6, 0}, {"xx", 3, 6}, 15}));

TEST_F(ScaleLineTest, BadFrameSettingsReportedOnce) {
    startSimulator({"--weight", "34560", "--format", "comma"});
    zv::TMSComm comm;
    TNeoNumLED led;
    led.setText("000000");
    int failures = 0;
    ScaleFeed feed(
        comm, led,
        [] {
            return FrameFields{0, 6, 0};
        },
        [] {
            return FrameCut{",", 3, 6};
        },
        [&] { ++failures; });
    comm.setCommPort(1);
    comm.setRThreshold(1);
    comm.setPortOpen(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, 5000));
    QTest::qWait(300); // about fifteen more frames
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(led.Text(), "000000");
}

TEST_F(ScaleLineTest, UnreadableSettingsReportedOnce) {
    startSimulator({"--weight", "34560", "--format", "comma"});
    zv::TMSComm comm;
    TNeoNumLED led;
    int cuts = 0;
    ScaleFeed feed(
        comm, led,
        [] {
            return FrameFields{3, 6, 0};
        },
        [&]() -> FrameCut {
            ++cuts;
            throw zv::DeviceError("qz.ini: cannot read");
        },
        [] {});
    zv::forms::testing::ScriptedDialogs dialogs;
    dialogs.expectMessage("操作未能完成。\nqz.ini: cannot read"); // the detail for the administrator
    comm.setCommPort(1);
    comm.setRThreshold(1);
    comm.setPortOpen(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cuts > 5; }, 5000));
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

} // namespace
} // namespace hestova
