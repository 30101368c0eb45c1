// Frames from the scale simulator over a pseudo-terminal, through the serial-port control and the
// receive rule, onto the LED.
#include "ScaleFeed.h"
#include "ScalePort.h"
#include "forms/testing/scripted_dialogs.h"
#include "testing/wait_scale.h"

#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>

// Readable weights in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace hestova {
namespace {

namespace fs = std::filesystem;

// One parameter set: options for the simulator, the frame fields and frame cut that ScaleFeed
// reads through its callbacks, and the receive threshold set on the port.
struct Line {
    std::vector<std::string> simulatorOptions;
    FrameFields fields;
    FrameCut cut;
    // Passed to setRThreshold. The first two sets use 1, and the keyless set uses 15.
    short threshold;
};

class ScaleLineTest : public ::testing::Test {
protected:
    // Each test gets its own folder, and SERIAL_PORT_DIR names it, so the COM<n> links the
    // simulators make there are the ports that TMSComm opens.
    void SetUp() override {
        char pattern[] = "/tmp/scale_feed_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::setenv("SERIAL_PORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        // Simulators still running are stopped and awaited before the folder holding their links
        // is removed.
        for (auto& simulator : simulators)
            if (simulator->state() != QProcess::NotRunning) {
                simulator->terminate();
                simulator->waitForFinished(3000);
            }
        fs::remove_all(dir);
    }

    // A simulated indicator on COM<com>.
    QProcess& startSimulator(const std::vector<std::string>& options, int com = 1) {
        // The simulator makes a link named COM<com> in the test folder and is given an interval of
        // 20 before the caller's options.
        const fs::path link = dir / ("COM" + std::to_string(com));
        QStringList arguments{"--link", QString::fromStdString(link.string()), "--interval", "20"};
        for (const auto& option : options)
            arguments << QString::fromStdString(option);
        // Each QProcess sits behind a unique_ptr, so the returned reference stays valid while the
        // vector grows.
        auto& simulator = *simulators.emplace_back(std::make_unique<QProcess>());
        simulator.start(SCALE_SIM, arguments);
        EXPECT_TRUE(simulator.waitForStarted(zv::scaledWait(3000)));
        // The link exists only once the simulator has made its end of the line, so no port is
        // opened before it appears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(link); }, zv::scaledWait(3000)));
        return simulator;
    }

    fs::path dir;
    std::vector<std::unique_ptr<QProcess>> simulators;
};

class ScaleFeedTest : public ScaleLineTest, public ::testing::WithParamInterface<Line> {};

TEST_P(ScaleFeedTest, WeightsReachTheLed) {
    const Line& line = GetParam();
    QProcess& simulator = startSimulator(line.simulatorOptions);

    zv::TMSComm comm;
    TNeoNumLED led;
    int failures = 0;
    ScaleFeed feed(
        comm, led, [&] { return line.fields; }, [&] { return line.cut; }, [&] { ++failures; });
    std::set<QString> shown;
    // Every text ScaleFeed reports as shown; in a set, repeats of the same weight collapse into
    // one entry.
    QObject::connect(&feed, &ScaleFeed::weightShown, [&](const QString& text) { shown.insert(text); });

    comm.setCommPort(1);
    comm.setInBufferSize(256);
    comm.setSettings("9600,n,8,1");
    comm.setInputLen(0);
    comm.setRThreshold(line.threshold);
    comm.setPortOpen(true);

    // The simulated weight 34560 appears on the LED as six digits with a leading zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "034560"; }, zv::scaledWait(5000)))
        << led.Text().toStdString();
    // A new weight is written to the simulator's standard input as one line.
    simulator.write("12340\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "012340"; }, zv::scaledWait(5000)))
        << led.Text().toStdString();
    // A short pause lets late frames arrive before the shown set is checked.
    QTest::qWait(200);
    EXPECT_EQ(shown, (std::set<QString>{"034560", "012340"})); // never a partial or damaged reading
    EXPECT_EQ(failures, 0);
}

// FrameFields hold start, length and reversed, and FrameCut holds key, start and length, in the
// order ScalePortTest reads them back. Only the reversing indicator sets reversed to 1.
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

// Indicators without key characters, read in blocks of every size from 1 to two frames, each frame
// handed to the line in two pieces cut at every offset in turn: the LED shows only weights the
// indicator sent, and follows a change.
struct KeylessLine {
    std::string format; // simulator frame layout
    // Bytes in one frame. Read sizes from 1 up to twice this are tried.
    std::size_t frameLength;
    FrameCut cut;
};

class KeylessFramesTest : public ScaleLineTest, public ::testing::WithParamInterface<KeylessLine> {};

TEST_P(KeylessFramesTest, OnlySentWeightsAtEveryReadSize) {
    const KeylessLine& line = GetParam();
    // One port, LED and feed for each read size, each on its own simulator and COM number, all
    // running at once in the same event loop.
    struct Reader {
        zv::TMSComm comm;
        TNeoNumLED led;
        std::unique_ptr<ScaleFeed> feed;
        std::set<QString> shown;
        QProcess* simulator = nullptr;
        bool changed = false;
    };
    // For the 20-byte frame this makes 40 readers, on COM1 to COM40.
    const int sizes = static_cast<int>(2 * line.frameLength);
    std::vector<std::unique_ptr<Reader>> readers;
    for (int size = 1; size <= sizes; ++size) {
        // Readers are held by pointer because the lambdas below capture each one by reference.
        auto& r = *readers.emplace_back(std::make_unique<Reader>());
        r.simulator = &startSimulator(
            {"--format", line.format, "--weight", "34560", "--split", "--interval", "25"}, size);
        // The fields are taken from the cut's start and length, with reversed 0.
        r.feed = std::make_unique<ScaleFeed>(
            r.comm, r.led,
            [&] {
                return FrameFields{line.cut.start, line.cut.length, 0};
            },
            [&] { return line.cut; }, [] { ADD_FAILURE() << "bad frame fields"; });
        QObject::connect(r.feed.get(), &ScaleFeed::weightShown, [&r](const QString& text) {
            r.shown.insert(text);
            // The first time a reader shows 34560, its own simulator is given the new weight,
            // once, so every reader must follow a change.
            if (text == "034560" && !r.changed) {
                r.changed = true;
                r.simulator->write("12340\n");
            }
        });
        r.comm.setCommPort(static_cast<short>(size));
        // The threshold equals the COM number, so reader n receives in blocks of n bytes.
        r.comm.setRThreshold(static_cast<short>(size));
        r.comm.setPortOpen(true);
    }
    // One scaled wait of 20000 covers all readers together; the per-size checks below then name
    // any reader that failed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(readers.begin(), readers.end(),
                               [](auto& r) { return r->led.Text() == "012340"; });
        },
        zv::scaledWait(20000)));
    for (int size = 1; size <= sizes; ++size) {
        const Reader& r = *readers[static_cast<std::size_t>(size - 1)];
        EXPECT_EQ(r.led.Text(), "012340") << "blocks of " << size;
        EXPECT_EQ(r.shown, (std::set<QString>{"034560", "012340"})) << "blocks of " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, KeylessFramesTest,
                         ::testing::Values(
                             // The settings window's example: 0000|+003456000000|+ for 34560 kg.
                             KeylessLine{"0000|+0{weight}00000|+", 20, {"xx", 8, 6}},
                             KeylessLine{"{weight}\\r\\n", 8, {"", 1, 6}}));

// The weighing path takes the key from the ini: Chinese key characters come as the GBK bytes the
// indicator sends.
TEST_F(ScaleLineTest, ChineseKeyFromTheIni) {
    // The ini lives in the test folder. Its current entry selects scale 1, and that scale's
    // section gives the key character, start and length.
    zv::IniFile ini(dir / "qz.ini");
    ini.writeString("称重器", "current", "1");
    ini.writeString("称重器1", "keychar", "重");
    ini.writeString("称重器1", "strstart", "4");
    ini.writeString("称重器1", "strlen", "6");
    startSimulator({"--weight", "34560", "--format", "A1\\xD6\\xD8+{weight}B"});

    zv::TMSComm comm;
    TNeoNumLED led;
    ScaleFeed feed(
        comm, led,
        [] {
            return FrameFields{4, 6, 0};
        },
        [&] { return currentFrameCut(ini); }, [] {});
    std::set<QString> shown;
    QObject::connect(&feed, &ScaleFeed::weightShown, [&](const QString& text) { shown.insert(text); });
    comm.setCommPort(1);
    comm.setRThreshold(1);
    comm.setPortOpen(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "034560"; }, zv::scaledWait(5000)))
        << led.Text().toStdString();
    EXPECT_EQ(shown, std::set<QString>{"034560"});
}

// A weight is good only while frames keep coming: a silent indicator drops it and the LED says so,
// and the next frame brings it back.
TEST_F(ScaleLineTest, SilentLineDropsTheWeight) {
    QProcess& simulator = startSimulator({"--weight", "34560", "--format", "comma"});
    zv::TMSComm comm;
    TNeoNumLED led;
    ScaleFeed feed(
        comm, led,
        [] {
            return FrameFields{3, 6, 0};
        },
        [] {
            return FrameCut{",", 3, 6};
        },
        [] {});
    comm.setCommPort(1);
    comm.setRThreshold(1);
    comm.setPortOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return led.Text() == "034560"; }, zv::scaledWait(5000)));
    EXPECT_EQ(feed.freshWeight(), QString("034560"));

    ::kill(static_cast<pid_t>(simulator.processId()), SIGSTOP);
    // Once frames stop, the LED shows noWeightText and freshWeight has no value; SIGCONT below
    // brings the frames back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == noWeightText; }, zv::scaledWait(5000)));
    EXPECT_EQ(feed.freshWeight(), std::nullopt);

    ::kill(static_cast<pid_t>(simulator.processId()), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.Text() == "034560"; }, zv::scaledWait(5000)));
    EXPECT_EQ(feed.freshWeight(), QString("034560"));
}

TEST_F(ScaleLineTest, BadFrameSettingsReportedOnce) {
    startSimulator({"--weight", "34560", "--format", "comma"});
    zv::TMSComm comm;
    TNeoNumLED led;
    // A known text, so the test can show that bad frame fields leave the LED untouched.
    led.setText("000000");
    int failures = 0;
    ScaleFeed feed(
        comm, led,
        [] {
            // Fields that start at 0 are expected to be reported as bad, while the cut is good.
            return FrameFields{0, 6, 0};
        },
        [] {
            return FrameCut{",", 3, 6};
        },
        [&] { ++failures; });
    comm.setCommPort(1);
    comm.setRThreshold(1);
    comm.setPortOpen(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, zv::scaledWait(5000)));
    QTest::qWait(300); // about fifteen more frames
    // The frames that follow the first report must not add to it, and the LED keeps its text.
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
    // ScriptedDialogs takes the message boxes raised meanwhile and expects the given text.
    zv::forms::testing::ScriptedDialogs dialogs;
    dialogs.expectMessage("操作未能完成。\nqz.ini: cannot read"); // the detail for the administrator
    comm.setCommPort(1);
    comm.setRThreshold(1);
    comm.setPortOpen(true);
    // More than five attempts to read the cut, every one failing, must still raise only one
    // dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cuts > 5; }, zv::scaledWait(5000)));
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

} // namespace
} // namespace hestova
