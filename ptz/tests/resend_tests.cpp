// The resend threads of ScanDome_II, SPR9060, YaAn, Yinxin and LiLing on pseudo-terminals: the frame is
// repeated at the protocol's period while a command lasts, and never after Stop or after the object is gone.
#include "frame_cases.h"
#include "gyrolo.h"
#include "serial/testing/pseudo_terminal.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace gyrolo::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One protocol under test: its repeated frame and its Stop frame as hex text, and its timing.
struct ResendCase {
    const char* name;
    unsigned protocol;
    std::string frame;
    std::string stopFrame;
    std::chrono::milliseconds period;
    std::chrono::milliseconds sendTime; // pauses within one frame
};

// An empty stopFrame means Stop adds no bytes after the repeated frames, so the checks below
// expect whole frames only.
const std::vector<ResendCase> kResendCases{
    {"ScanDome_II", 20, "A5 01 10 00 0B 55 16", "A5 01 10 0D 88 55 A0", 1000ms, 0ms},
    {"SPR9060", 34, "40 43 01 01 85", "40 43 01 70 F4", 200ms, 0ms},
    {"YaAn", 43, "02 01 01 04 00 08 02 01 0E 80 60 F1", "02 01 01 00 00 04 02 01 0E 00 00 11", 200ms, 0ms},
    {"Yinxin", 46, "01 C0 30", "01 C0 00", 50ms, 40ms},
    {"LiLing", 50, "01 04 92", "", 200ms, 0ms},
};

// Heads on their own ports (COM21 ...), slot i on port 21 + i, with a reader that timestamps every byte.
class ResendingHeads : public ::testing::Test {
protected:
    // Each pseudo-terminal's slave is linked as COM21, COM22, ..., so opening slot i's port
    // reaches terminal i's master side, where the reader listens.
    ResendingHeads() {
        for (std::size_t i = 0; i < kResendCases.size(); ++i) {
            lines.push_back(std::make_unique<zv::testing::PseudoTerminal>());
            ports.link(port(i), lines.back()->slavePath());
        }
        received.resize(kResendCases.size());
        EXPECT_EQ(InitPtzResourceEx(0, 255), 1);
    }
    ~ResendingHeads() override {
        // The reader is joined before the library is released, so no read overlaps the teardown.
        stopReading();
        ReleasePtzResourceEx();
    }

    static int port(std::size_t i) { return 21 + static_cast<int>(i); }

    void startReading() {
        // One thread polls every master. All bytes from one read share the timestamp taken after
        // poll returned.
        reader = std::thread([this] {
            std::vector<pollfd> fds;
            for (const auto& line : lines)
                fds.push_back({line->masterFd(), POLLIN, 0});
            while (!done) {
                // The 5 ms timeout bounds how long the loop takes to see done; timeouts and errors
                // just go round again.
                if (::poll(fds.data(), fds.size(), 5) <= 0)
                    continue;
                const auto now = Clock::now();
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    std::uint8_t buffer[256];
                    if ((fds[i].revents & POLLIN) == 0)
                        continue;
                    // A failed read gives a negative n, so nothing is appended.
                    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                    std::scoped_lock lock(mutex);
                    for (ssize_t k = 0; k < n; ++k)
                        received[i].push_back({now, buffer[k]});
                }
            }
        });
    }
    void stopReading() {
        // The reader sees the flag within one poll timeout, so the join is short.
        done = true;
        if (reader.joinable())
            reader.join();
    }

    struct TimedByte {
        Clock::time_point at;
        std::uint8_t byte;
    };

    std::vector<std::unique_ptr<zv::testing::PseudoTerminal>> lines;
    zv::testing::ComPortFolder ports;
    std::mutex mutex;
    std::vector<std::vector<TimedByte>> received;
    std::atomic<bool> done{false};
    std::thread reader;
};

TEST_F(ResendingHeads, RepeatAtTheirPeriodUntilStop) {
    startReading();
    std::vector<Clock::time_point> started;
    for (std::size_t i = 0; i < kResendCases.size(); ++i) {
        // Taken before SetupPtz, because each thread's wait starts when the object is built.
        started.push_back(Clock::now());
        ASSERT_EQ(SetupPtz(static_cast<int>(i), port(i), kResendCases[i].protocol, 9600, 1),
                  static_cast<int>(i));
        SendPtzCmd(static_cast<int>(i), UP);
    }
    // Long enough for ScanDome_II, with the longest period of 1000 ms, to send its first frame at
    // about 0 ms and a resend at about 1000 ms, which the size check below needs.
    std::this_thread::sleep_for(1150ms);
    std::vector<Clock::time_point> stopped;
    for (std::size_t i = 0; i < kResendCases.size(); ++i) {
        SendPtzCmd(static_cast<int>(i), STOP);
        stopped.push_back(Clock::now());
    }
    // Gives Stop frames and any wrongly late resends time to reach the reader.
    std::this_thread::sleep_for(300ms);
    stopReading();

    for (std::size_t i = 0; i < kResendCases.size(); ++i) {
        const ResendCase& c = kResendCases[i];
        SCOPED_TRACE(c.name);
        const auto frame = hexBytes(c.frame);
        const auto stopFrame = hexBytes(c.stopFrame);
        const auto& bytes = received[i];
        // At least two frames plus the Stop frame, so starts[1] exists.
        ASSERT_GE(bytes.size(), 2 * frame.size() + stopFrame.size());
        // For Yinxin, with a 3-byte frame and a 3-byte Stop frame, 27 bytes give (27 - 3) / 3 = 8
        // frames; the next line rejects any partial frame.
        const std::size_t frames = (bytes.size() - stopFrame.size()) / frame.size();
        ASSERT_EQ(frames * frame.size() + stopFrame.size(), bytes.size());

        std::vector<Clock::time_point> starts;
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t k = 0; k < frame.size(); ++k)
                ASSERT_EQ(bytes[f * frame.size() + k].byte, frame[k]) << "frame " << f;
            // A frame's time is the arrival of its first byte.
            starts.push_back(bytes[f * frame.size()].at);
        }
        for (std::size_t k = 0; k < stopFrame.size(); ++k)
            EXPECT_EQ(bytes[frames * frame.size() + k].byte, stopFrame[k]);

        // The thread's wait begins when the object is built; each wait follows the previous resend.
        // Arrival times carry the reader's scheduling jitter: single intervals get a wide margin,
        // their mean a narrow one.
        const auto interval = c.period + c.sendTime;
        // The first resend is measured from the object's creation and expects only the period,
        // with no send time.
        EXPECT_GE(starts[1] - started[i], c.period - 5ms);
        EXPECT_LE(starts[1] - started[i], c.period + 300ms);
        // Starts at 2 because the interval from frame 0 to frame 1 was checked against creation
        // instead.
        for (std::size_t f = 2; f < starts.size(); ++f) {
            EXPECT_GE(starts[f] - starts[f - 1], interval / 2) << "resend " << f;
            EXPECT_LE(starts[f] - starts[f - 1], interval + 200ms) << "resend " << f;
        }
        if (starts.size() > 3) {
            // From starts[1] to the last start there are size - 2 intervals; for Yinxin, six
            // starts give four intervals of about 50 + 40 = 90 ms each.
            const auto mean = (starts.back() - starts[1]) / static_cast<int>(starts.size() - 2);
            EXPECT_GE(mean, interval - 15ms);
            EXPECT_LE(mean, interval + 60ms);
        }
        // The last byte, which should belong to the Stop frame, must come soon after Stop was
        // sent.
        EXPECT_LE(bytes.back().at - stopped[i], 250ms) << "frames after Stop";
    }
}

// Destroying the objects, by re-initialisation, release or a new SetupPtz on the slot, ends their threads.
TEST_F(ResendingHeads, EndWithTheirObject) {
    // The three ways of ending an object: release the library, initialise it again, or replace
    // each slot.
    enum class End { Release, Reinitialise, Replace };
    for (End end : {End::Release, End::Reinitialise, End::Replace}) {
        // Needed every round, because the Release round leaves the library uninitialised.
        ASSERT_EQ(InitPtzResourceEx(0, 255), 1);
        for (std::size_t i = 0; i < kResendCases.size(); ++i) {
            ASSERT_EQ(SetupPtz(static_cast<int>(i), port(i), kResendCases[i].protocol, 9600, 1),
                      static_cast<int>(i));
            SendPtzCmd(static_cast<int>(i), UP);
        }
        // Past the 200 ms periods, so most threads have resent at least once before the end.
        std::this_thread::sleep_for(230ms);
        const auto begin = Clock::now();
        if (end == End::Release)
            ReleasePtzResourceEx();
        else if (end == End::Reinitialise)
            InitPtzResourceEx(0, 255);
        else
            for (std::size_t i = 0; i < kResendCases.size(); ++i)
                SetupPtz(static_cast<int>(i), port(i), 0, 9600, 1);
        EXPECT_LT(Clock::now() - begin, 600ms); // well below the longest period (1000 ms)
        // Drops everything sent before the end, so only later bytes count.
        for (const auto& line : lines)
            line->drain();
        // Longer than every period except ScanDome_II's, so any surviving thread with a shorter
        // period would write in this window.
        std::this_thread::sleep_for(260ms);
        for (const auto& line : lines)
            EXPECT_TRUE(line->drain().empty()) << static_cast<int>(end);
    }
}

} // namespace
