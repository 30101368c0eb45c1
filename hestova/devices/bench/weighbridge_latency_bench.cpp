// Weighbridge latency: the scale simulator sends frames on a pseudo-terminal at 9600 baud, each with
// a new weight; measured is the time from a frame's last byte leaving the simulator to the LED
// showing its weight, through the serial-port control and the receive rule.
//   weighbridge_latency_bench [frames]
#include "NeoNumLED.h"
#include "ScaleFeed.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

struct Setup {
    const char* name;
    const char* format; // simulator frame layout
    int frameLength;
    hestova::FrameCut cut;
};

const Setup setups[] = {
    {"key \",\"", "A1,{sign}{weight}B", 11, {",", 3, 6}},
    {"keyless, {weight}\\r\\n", "{weight}\\r\\n", 8, {"", 1, 6}},
    {"keyless, 0000|+0{weight}00000|+", "0000|+0{weight}00000|+", 20, {"xx", 8, 6}},
};

constexpr int pauseMs = 30; // after each frame
constexpr int lockInFrames = 5;

long long monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[i];
}

void run(const Setup& setup, int frames, const QString& dir) {
    const QString link = dir + "/COM1";
    QProcess simulator;
    simulator.start(SCALE_SIM, {"--link", link, "--format", setup.format, "--weight", "100000", "--step", "7",
                                "--interval", QString::number(pauseMs), "--count",
                                QString::number(frames + lockInFrames), "--log-sent"});
    if (!simulator.waitForStarted(3000) || !QTest::qWaitFor([&] { return QFile::exists(link); }, 3000)) {
        std::printf("%-34s simulator did not start\n", setup.name);
        return;
    }
    zv::TMSComm comm;
    hestova::TNeoNumLED led;
    std::map<long long, long long> shownAt; // weight -> time
    hestova::ScaleFeed feed(
        comm, led,
        [&] {
            return hestova::FrameFields{setup.cut.start, setup.cut.length, 0};
        },
        [&] { return setup.cut; }, [] {});
    QObject::connect(&feed, &hestova::ScaleFeed::weightShown, [&](const QString& text) {
        if (led.Text() == text)
            shownAt.emplace(text.toLongLong(), monotonicNs());
    });
    comm.setCommPort(1);
    comm.setSettings("9600,n,8,1");
    comm.setRThreshold(static_cast<short>(setup.frameLength));
    comm.setPortOpen(true);
    if (!QTest::qWaitFor([&] { return simulator.state() == QProcess::NotRunning; },
                         (frames + lockInFrames) * (setup.frameLength + pauseMs + 20) + 5000))
        simulator.kill(); // late: what was sent so far is counted
    QTest::qWait(100);

    std::vector<double> latencies;
    int sent = 0;
    for (const QByteArray& line : simulator.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 3 || words[0] != "sent" || ++sent <= lockInFrames)
            continue;
        const auto shown = shownAt.find(words[1].toLongLong());
        if (shown != shownAt.end())
            latencies.push_back(static_cast<double>(shown->second - words[2].toLongLong()) / 1e6);
    }
    const double lineMs = setup.frameLength * 10 * 1000.0 / 9600;
    if (latencies.empty()) {
        std::printf("%-34s no weight shown\n", setup.name);
        return;
    }
    std::printf("%-34s line %5.2f ms  frames %4d  shown %4zu  p50 %6.3f ms  p90 %6.3f ms  max %6.3f ms\n",
                setup.name, lineMs, sent - lockInFrames, latencies.size(), percentile(latencies, 0.5),
                percentile(latencies, 0.9), *std::max_element(latencies.begin(), latencies.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    QTemporaryDir dir;
    qputenv("SERIAL_PORT_DIR", dir.path().toUtf8());
    std::printf(
        "Last byte of a frame written by scale-sim (9600,n,8,1, %d ms pause, each frame a new weight) "
        "to the LED showing it; event threshold = frame length; first %d frames not counted.\n",
        pauseMs, lockInFrames);
    for (const Setup& setup : setups)
        run(setup, frames, dir.path());
    return 0;
}
