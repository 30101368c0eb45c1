// cadrivo-demo: previews four channels of the simulated card in a 2 × 2 window on the desktop, with
// date, time, title and recording mark, records each for 10 seconds with audio, and saves the
// desktop as a picture.
//   cadrivo-demo [output folder]      (CARDSIM_CONFIG chooses the simulated cards)

#include "cadrivo/cadrivo.h"
#include "ddraw/ddraw.h"
#include "gdi/messages.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Each channel's preview cell is kWidth by kHeight, and the desktop and window hold a 2 × 2 grid
// of these cells.
constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kChannels = 4;
constexpr int kSeconds = 10;

// Prints the failed step and its code; the returned 1 becomes main's exit status whatever the code
// was.
int Fail(const char* what, int code) {
    std::fprintf(stderr, "cadrivo-demo: %s failed (%d)\n", what, code);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(folder);
    zv::ddraw::SetDesktopSize(2 * kWidth, 2 * kHeight);
    zv::gdi::HWND window = zv::gdi::CreateWindowHandle(2 * kWidth, 2 * kHeight);

    if (int code = InitializeResourceEx(window, kWidth, kHeight, 0, 0); code != 0) {
        return Fail("InitializeResourceEx", code);
    }
    if (int code = StartDsp(60, 8); code != 0) {
        return Fail("StartDsp", code);
    }
    const int total = GetTotalChannels();
    std::printf("%d cards, %d channels\n", GetTotalCards(), total);
    // Both notifications are queued on the window, and the loop below drains that queue once a
    // second.
    RegisterMessageNotifyHWND(window, WM_MOTION_DETECTED);
    RegisterMessageNotifyHWND(window, WM_VIDEO_SIGNAL_CHANGED);
    SetDateFormat(0);

    // Uses at most four channels, fewer when the cards offer fewer.
    const int channels = total < kChannels ? total : kChannels;
    for (int c = 0; c < channels; ++c) {
        const std::uint32_t n = std::uint32_t(c);
        if (int code = OpenChannel(n); code != 0) {
            return Fail("OpenChannel", code);
        }
        // The column is c % 2 and the row is c / 2, so channel index 3 gets (352, 288, 704, 576),
        // the bottom-right cell.
        const CadrivoRect rect{(c % 2) * kWidth, (c / 2) * kHeight, (c % 2 + 1) * kWidth,
                               (c / 2 + 1) * kHeight};
        StartPreview(n, &rect);
        char title[] = "\xCD\xA8\xB5\xC0 0"; // "通道 0"
        // Overwrites the last character, at index 5, so channel index c shows the digit c + 1.
        title[5] = char('1' + c);
        PushTitleInCapture(n, 1, title, 1);
        ShowRecordingStatus(n, c % 3);
        StartMotionDetection(n, 5);
        const std::string file = (folder / ("channel" + std::to_string(c + 1) + ".vico")).string();
        // Either failure exits through Fail, with 9 as the printed code.
        if (OpenRecordingFile(n, file.c_str()) != 0 || StartRecord(n, 1) != 0) {
            return Fail("recording", 9);
        }
        std::printf("channel %d recording into %s\n", c + 1, file.c_str());
    }

    for (int second = 1; second <= kSeconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("%2d s:", second);
        for (int c = 0; c < channels; ++c) {
            std::printf("  ch%d %7d bytes", c + 1, GetRecordingFilePos(std::uint32_t(c)));
        }
        zv::gdi::MSG msg;
        int motion = 0;
        // Every queued message other than motion is printed as a signal change, taking wParam as
        // the zero-based channel and lParam as the state.
        while (zv::gdi::PeekMessage(&msg, window, true)) {
            if (msg.message == WM_MOTION_DETECTED) {
                ++motion;
            } else {
                std::printf("  [signal ch%d: %d]", int(msg.wParam) + 1, int(msg.lParam));
            }
        }
        std::printf(motion > 0 ? "  motion x%d\n" : "\n", motion);
    }

    // The desktop is saved while previews and overlays still run, before any channel is stopped.
    const auto desktop = folder / "desktop.bmp";
    zv::ddraw::SaveDesktop(desktop);
    std::printf("desktop saved as %s\n", desktop.c_str());
    for (int c = 0; c < channels; ++c) {
        StopRecord(std::uint32_t(c));
        EraseRecordingStatus(std::uint32_t(c));
        SnapPicture(std::uint32_t(c),
                    (folder / ("channel" + std::to_string(c + 1) + ".jpg")).string().c_str());
        CloseRecordingFile(std::uint32_t(c));
    }
    // Channels close only after every recording is stopped and its file closed. StopDsp and
    // ReleaseResourceEx then undo the start and initialisation in reverse order.
    for (int c = 0; c < channels; ++c) {
        CloseChannel(std::uint32_t(c));
    }
    StopDsp();
    ReleaseResourceEx();
    zv::gdi::DestroyWindowHandle(window);
    return 0;
}
