// Weighbridge latency: the scale simulator sends frames on a pseudo-terminal at 9600 baud, each with
// a new weight; measured is the time from a frame's last byte leaving the simulator to the LED
// showing its weight, through the serial-port control and the receive rule, while the program waits
// in its event loop. The anchor, in the same run: a bare blocking read of the same pseudo-terminal,
// timed when it returns the frame's last byte. With --busy, one spinning thread per other core.
//   weighbridge_latency_bench [frames] [--busy]
#include "NeoNumLED.h"
#include "ScaleFeed.h"
#include "devices/scale_frame.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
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
constexpr int firstWeight = 100000;
constexpr int weightStep = 7;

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

// Runs `until` in the event loop until it quits or `timeoutMs` pass; false on the time-out.
bool waitInEventLoop(const std::function<void(QEventLoop&)>& until, int timeoutMs) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timeout, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });
    timeout.start(timeoutMs);
    until(loop);
    if (!timedOut)
        loop.exec();
    return !timedOut;
}

// The simulator sending the setup's frames on a pseudo-terminal linked as `link`.
class Simulator {
public:
    Simulator(const Setup& setup, int frames, const QString& link) : frames_(frames) {
        process_.start(SCALE_SIM,
                       {"--link", link, "--format", setup.format, "--weight", QString::number(firstWeight),
                        "--step", QString::number(weightStep), "--interval", QString::number(pauseMs),
                        "--count", QString::number(frames + lockInFrames), "--log-sent"});
    }
    ~Simulator() { stop(); }

    // Ends the simulator if it still runs; its pseudo-terminal goes with it.
    void stop() {
        process_.kill();
        process_.waitForFinished(1000);
    }

    // Waits until the pseudo-terminal is there.
    bool started() {
        return waitInEventLoop(
                   [&](QEventLoop& loop) {
                       auto check = [&] {
                           output_ += process_.readAllStandardOutput();
                           if (output_.contains("sending on") || process_.state() == QProcess::NotRunning)
                               loop.quit();
                       };
                       QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, check);
                       QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
                       if (process_.waitForStarted(3000))
                           check();
                       else
                           loop.quit();
                   },
                   3000) &&
               output_.contains("sending on");
    }

    // Waits until every frame was sent (or the time a late simulator gets is over), then a little
    // longer for the last frames to arrive.
    void finish(int frameLength) {
        const int dueMs = (frames_ + lockInFrames) * (frameLength + pauseMs + 20) + 5000;
        waitInEventLoop(
            [&](QEventLoop& loop) {
                QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
                if (process_.state() == QProcess::NotRunning)
                    loop.quit();
            },
            dueMs);
        waitInEventLoop([](QEventLoop&) {}, 100);
    }

    // Weight -> when its frame's last byte left, for the counted frames.
    std::map<long long, long long> sentAt() {
        output_ += process_.readAllStandardOutput();
        std::map<long long, long long> sent;
        int seen = 0;
        for (const QByteArray& line : output_.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "sent" && ++seen > lockInFrames)
                sent.emplace(words[1].toLongLong(), words[2].toLongLong());
        }
        return sent;
    }

private:
    QProcess process_;
    QByteArray output_;
    int frames_;
};

struct Latencies {
    std::vector<double> ms;
    std::size_t frames = 0;
};

Latencies latencies(const std::map<long long, long long>& sent,
                    const std::map<long long, long long>& arrived) {
    Latencies out;
    out.frames = sent.size();
    for (const auto& [weight, at] : sent)
        if (const auto shown = arrived.find(weight); shown != arrived.end())
            out.ms.push_back(static_cast<double>(shown->second - at) / 1e6);
    return out;
}

// The anchor: a thread reading the pseudo-terminal with plain blocking reads until the simulator
// closes it; a frame arrived when the read that returned its last byte did.
Latencies bareRead(const Setup& setup, int frames, const QString& link) {
    Simulator simulator(setup, frames, link);
    if (!simulator.started())
        return {};
    const int fd = ::open(link.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    ::tcflush(fd, TCIFLUSH);
    std::string stream;
    std::vector<std::pair<std::size_t, long long>> reads; // end of each read in `stream`, its time
    std::thread reader([&] {
        char chunk[512];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            const long long now = monotonicNs();
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the simulator closed the line
            stream.append(chunk, static_cast<std::size_t>(n));
            reads.emplace_back(stream.size(), now);
        }
    });
    simulator.finish(setup.frameLength);
    const auto sent = simulator.sentAt();
    simulator.stop(); // ends the line, and with it the reads
    reader.join();
    ::close(fd);

    std::map<long long, long long> arrived;
    for (const auto& [weight, at] : sent) {
        const std::string frame = zv::scaleFrame(zv::scaleFrameLayout(setup.format), weight);
        const auto found = stream.find(frame);
        if (found == std::string::npos)
            continue;
        const std::size_t end = found + frame.size();
        const auto read = std::lower_bound(reads.begin(), reads.end(), std::pair{end, 0LL},
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
        if (read != reads.end())
            arrived.emplace(weight, read->second);
    }
    return latencies(sent, arrived);
}

// The program's path: the serial-port control raises OnComm in the event loop, the receive rule cuts
// the frame, the LED shows it.
Latencies program(const Setup& setup, int frames, const QString& link) {
    Simulator simulator(setup, frames, link);
    if (!simulator.started())
        return {};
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
    simulator.finish(setup.frameLength);
    return latencies(simulator.sentAt(), shownAt);
}

void print(const char* what, const Latencies& measured) {
    if (measured.ms.empty()) {
        std::printf("  %-9s nothing arrived\n", what);
        return;
    }
    std::printf("  %-9s shown %4zu of %4zu  p50 %6.2f ms  p90 %6.2f ms  max %6.2f ms\n", what,
                measured.ms.size(), measured.frames, percentile(measured.ms, 0.5),
                percentile(measured.ms, 0.9), *std::max_element(measured.ms.begin(), measured.ms.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 300;
    bool busy = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--busy")
            busy = true;
        else
            frames = std::max(10, std::atoi(argv[i]));
    }
    QTemporaryDir dir;
    qputenv("SERIAL_PORT_DIR", dir.path().toUtf8());
    const QString link = dir.path() + "/COM1";

    std::atomic<bool> spinning = busy;
    std::vector<std::jthread> spinners;
    const unsigned others = std::max(1u, std::thread::hardware_concurrency()) - 1;
    for (unsigned i = 0; busy && i < others; ++i)
        spinners.emplace_back([&] {
            while (spinning.load(std::memory_order_relaxed)) {
            }
        });

    std::printf(
        "Last byte of a frame written by scale-sim (9600,n,8,1, %d ms pause, each frame a new weight) "
        "to the LED showing it (program) and to a blocking read returning it (bare); event threshold = "
        "frame length; first %d frames not counted; %s.\n",
        pauseMs, lockInFrames,
        busy ? (std::to_string(others) + " other cores kept busy").c_str() : "no load added");
    for (const Setup& setup : setups) {
        std::printf("%s (line %.2f ms)\n", setup.name, setup.frameLength * 10 * 1000.0 / 9600);
        const Latencies bare = bareRead(setup, frames, link);
        const Latencies shown = program(setup, frames, link);
        print("bare read", bare);
        print("program", shown);
        if (!bare.ms.empty() && !shown.ms.empty())
            std::printf("  added     p50 %6.2f ms  p90 %6.2f ms\n",
                        percentile(shown.ms, 0.5) - percentile(bare.ms, 0.5),
                        percentile(shown.ms, 0.9) - percentile(bare.ms, 0.9));
    }
    spinning = false;
    return 0;
}
