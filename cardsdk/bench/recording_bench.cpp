// Recording benchmark, run by hand: 16 D1 channels (four simulated cards of four one-channel DSPs,
// 720 × 576 at 25 fps, moving pictures) record with audio and overlay; in the same run one thread
// encodes the same frames with bare xvidcore at the same settings as the anchor.
//   cadrivo-recording-bench [seconds = 60] [folder = temporary]
// Reports per channel the frames the card made while it recorded against the records in its file,
// and the CPU time of the SDK's threads per encoded frame against the anchor's.

#include "cadrivo/cadrivo.h"
#include "carddriver/sim_driver.h"
#include "carddriver/sim_frames.h"
#include "kernels/frame_job.h"
#include "media/mpeg4_encoder.h"
#include "overlay/title.h"
#include "sdk/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kRate = 900000;
constexpr char kTitle[] = "Bench";
constexpr int kTitlePosition = 1;

struct ThreadCpu {
    std::string name;
    double user = 0; // seconds
    double kernel = 0;
};

// CPU seconds of this process's threads whose names start with "cdv-", by thread id.
std::map<int, ThreadCpu> SdkThreadCpu() {
    std::map<int, ThreadCpu> cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            line.compare(open + 1, 4, "cdv-") != 0) {
            continue;
        }
        unsigned long utime = 0, stime = 0;
        std::sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime);
        cpu[std::atoi(entry->d_name)] = {line.substr(open + 1, close - open - 1), double(utime) / tick,
                                         double(stime) / tick};
    }
    if (tasks) {
        closedir(tasks);
    }
    return cpu;
}

// CPU time spent between the two readings, by thread name.
std::map<std::string, ThreadCpu> Spent(const std::map<int, ThreadCpu>& before,
                                       const std::map<int, ThreadCpu>& after) {
    std::map<std::string, ThreadCpu> spent;
    for (const auto& [tid, thread] : after) {
        const auto found = before.find(tid);
        const ThreadCpu start = found == before.end() ? ThreadCpu{} : found->second;
        spent[thread.name].user += thread.user - start.user;
        spent[thread.name].kernel += thread.kernel - start.kernel;
    }
    return spent;
}

std::size_t VideoRecords(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = 36, count = 0;
    while (at + 4 <= bytes.size()) {
        if (std::memcmp(&bytes[at], "H264", 4) == 0) {
            std::uint32_t length;
            std::memcpy(&length, &bytes[at + 4 + 24], 4);
            at += 108 + length;
            ++count;
        } else if (std::memcmp(&bytes[at], "VGSM", 4) == 0) {
            at += 1080;
        } else {
            at += 4;
        }
    }
    return count;
}

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The anchor: one thread encodes the card's moving picture with bare xvidcore at the channels'
// settings, a frame each time the card makes one (so that it runs beside the channels' encoders),
// timing only the encoder. It encodes the frames as a channel hands them to its encoder (noise filter
// against the frame before, date, time and title at the channels' places) and, with a second encoder,
// the raw pictures.
struct Anchor {
    std::mutex lock;
    std::condition_variable ticked;
    std::uint32_t ticks = 0;
    bool stop = false;
    int frames = 0;
    double framesSeconds = 0;
    double picturesSeconds = 0;

    void Run() {
        cadrivo::DetectCpuFlagWord();
        cadrivo::Mpeg4Encoder::InitLibrary();
        cadrivo::Mpeg4Encoder frameEncoder, pictureEncoder;
        frameEncoder.Open(kWidth, kHeight, kRate);
        pictureEncoder.Open(kWidth, kHeight, kRate);
        const std::size_t size = std::size_t(kWidth) * kHeight * 2;
        std::vector<std::uint8_t> picture(size), previous(size), frame(size), out(size);
        cadrivo::TitleBitmap title;
        cadrivo::MakeTitleBitmap(kTitle, title);
        cadrivo::OverlaySettings overlay;
        overlay.titleShown = true;
        overlay.titlePosition = kTitlePosition;
        const auto placement = cadrivo::FramePlacement(kHeight, (kWidth - cadrivo::TitleBitmap::kWidth) / 2);
        const cadrivo::FrameView view{frame.data(), kWidth, kWidth, kHeight};
        for (std::uint32_t n = 1; WaitForTick(n); ++n) {
            carddriver::PaintFrame(picture.data(), kWidth * 2, kWidth, kHeight, 0, 1,
                                   carddriver::Pattern::MovingBox, n);
            if (n == 1) {
                frame = previous = picture;
            } else {
                cadrivo::FilterFrameInto(picture.data(), previous.data(), frame.data(), kWidth * 2, kHeight,
                                         kWidth * 2);
            }
            cadrivo::DrawOverlay(view, placement, overlay, cadrivo::LocalTime(), &title);
            double start = ThreadSeconds();
            frameEncoder.Encode(frame.data(), out.data(), out.size(), n == 1);
            framesSeconds += ThreadSeconds() - start;
            start = ThreadSeconds();
            pictureEncoder.Encode(picture.data(), out.data(), out.size(), n == 1);
            picturesSeconds += ThreadSeconds() - start;
            ++frames;
        }
    }

    // False once stopped.
    bool WaitForTick(std::uint32_t n) {
        std::unique_lock held(lock);
        ticked.wait(held, [&] { return stop || ticks >= n; });
        return !stop;
    }
    void Tick() {
        std::lock_guard held(lock);
        ++ticks;
        ticked.notify_one();
    }
    void Stop() {
        std::lock_guard held(lock);
        stop = true;
        ticked.notify_one();
    }
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "cadrivo-bench";
    fs::create_directories(folder);
    // Four cards of four DSPs, every input showing the moving picture; frames and audio blocks are
    // made when this program says, at 25 frames and 8 blocks a second, so that every frame made
    // while the channels record is counted.
    std::string config = "step = 1\n";
    for (int card = 1; card <= 4; ++card) {
        config += "[card]\nbus = " + std::to_string(card) + "\ninput_word = 0x55\n";
    }
    carddriver::SimulatedDriver driver(carddriver::ParseSimConfig(config));
    carddriver::InstallDriver(&driver);

    if (InitializeResourceEx(nullptr, kWidth, kHeight, 0, 0) != 0 || StartDsp(60, 8) != 0 ||
        !driver.WaitUntilAllCapture()) {
        std::fprintf(stderr, "the card did not start\n");
        return 1;
    }
    const int total = GetTotalChannels();
    std::string title = kTitle;
    for (int c = 0; c < total; ++c) {
        const auto n = std::uint32_t(c);
        OpenChannel(n);
        PushTitleInCapture(n, 1, title.data(), kTitlePosition);
        OpenRecordingFile(n, (folder / ("ch" + std::to_string(c) + ".vico")).c_str());
        StartRecord(n, 1);
    }
    std::printf("%d channels of %dx%d; recording %d s\n", total, kWidth, kHeight, seconds);

    Anchor anchor;
    std::thread anchorThread([&] { anchor.Run(); });
    const auto cpuBefore = SdkThreadCpu();
    const auto started = Clock::now();
    std::size_t made = 0;
    auto next = started;
    for (int tick = 0; tick < seconds * 25; ++tick) {
        driver.StepFrames(1);
        anchor.Tick();
        ++made;
        if (tick % 25 % 3 == 0 && tick % 25 < 24) { // 8 blocks a second
            driver.StepAudio(1);
        }
        next += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last frames pass the encoder
    const auto cpuAfter = SdkThreadCpu();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    anchor.Stop();
    anchorThread.join();
    for (int c = 0; c < total; ++c) {
        StopRecord(std::uint32_t(c));
        CloseRecordingFile(std::uint32_t(c));
    }
    const auto overwritten = driver.GetStats().overwrittenFrames;
    StopDsp();
    ReleaseResourceEx();
    carddriver::InstallDriver(nullptr);

    std::size_t recorded = 0;
    bool lost = false;
    std::printf("channel  made  recorded\n");
    for (int c = 0; c < total; ++c) {
        const std::size_t r = VideoRecords(folder / ("ch" + std::to_string(c) + ".vico"));
        recorded += r;
        lost = lost || r != made;
        std::printf("%7d %5zu %9zu%s\n", c, made, r, r == made ? "" : "  LOST FRAMES");
    }
    double sdkCpu = 0, sdkKernel = 0;
    for (const auto& [name, spent] : Spent(cpuBefore, cpuAfter)) {
        const double seconds = spent.user + spent.kernel;
        std::printf("%-13s %6.2f CPU s, %.2f ms per frame (%.2f in the kernel)\n", name.c_str(), seconds,
                    seconds / double(recorded) * 1000, spent.kernel / double(recorded) * 1000);
        sdkCpu += seconds;
        sdkKernel += spent.kernel;
    }
    const double sdkPerFrame = sdkCpu / double(recorded) * 1000;
    const double anchorPerFrame = anchor.framesSeconds / anchor.frames * 1000;
    const double picturePerFrame = anchor.picturesSeconds / anchor.frames * 1000;
    std::printf("frames made %zu per channel, recorded %zu in all (%s)\n", made, recorded,
                lost ? "LOST" : "none lost");
    std::printf("frames the card made before the SDK took the one before: %llu\n",
                static_cast<unsigned long long>(overwritten));
    std::printf("SDK threads: %.2f CPU s over %.1f s, %.2f ms per encoded frame, %.2f of it in the kernel\n",
                sdkCpu, elapsed, sdkPerFrame, sdkKernel / double(recorded) * 1000);
    std::printf("anchor (bare xvidcore, one thread): %d frames, %.2f ms per frame as the channels encode them"
                " (%.2f ms per raw picture)\n",
                anchor.frames, anchorPerFrame, picturePerFrame);
    std::printf("ratio %.2f (goal 1.30 or less; %.2f against the raw pictures)\n",
                sdkPerFrame / anchorPerFrame, sdkPerFrame / picturePerFrame);
    if (lost) { // kept for vico-tool
        std::printf("recordings kept in %s\n", folder.c_str());
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
