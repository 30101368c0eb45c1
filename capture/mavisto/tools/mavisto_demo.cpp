// A small host of libmavisto.so: lists devices and codecs, runs a device, previews it into a window
// whose picture is saved as an image, records it, and switches deinterlacing, denoising and
// pseudo-colour.
//   mavisto-demo --list
//   mavisto-demo [--device N] [--deinterlace MODE] [--denoise VALUE] [--pcolor PALETTE]
//                [--snapshot FILE.ppm] [--record FILE.avi] [--seconds N] [--audio]
// ZV_CAPTURE_DEVICES chooses the devices offered.
#include "gdi/window.h"
#include "mavisto/mavisto.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Called before DXInitialize, because main returns here first. count goes in as the capacity of 32
// and is read back as the number of entries to print. A category whose enumerator returns nonzero
// is skipped silently.
int list() {
    const std::pair<const char*, int (*)(DXDeviceInfo*, uint32_t*)> categories[] = {
        {"video input", DXEnumVideoDevices},
        {"audio input", DXEnumAudioDevices},
        {"sound output", DXEnumSoundDevices},
        {"video codec", DXEnumVideoCodecs},
        {"audio codec", DXEnumAudioCodecs}};
    for (const auto& [label, enumerate] : categories) {
        DXDeviceInfo infos[32];
        uint32_t count = 32;
        if (enumerate(infos, &count) != 0)
            continue;
        for (uint32_t i = 0; i < count; ++i)
            std::printf("%-12s %2d %s\n", label, infos[i].index, infos[i].name);
    }
    return 0;
}

// Writes a binary PPM (P6) with maxval 255. Each pixel's low 24 bits are taken as red, green and
// blue from high to low, and the top byte is dropped.
bool savePpm(const std::string& path, const zv::gdi::Surface& surface) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", surface.width, surface.height);
    for (const auto pixel : surface.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                      static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

// Prints the code both signed and as eight hex digits, which makes negative codes readable.
// Returns 1 as the process exit status.
int fail(const char* what, int result) {
    std::fprintf(stderr, "mavisto-demo: %s (%d, 0x%08X)\n", what, result, static_cast<unsigned>(result));
    return 1;
}

// A value of -1 or null leaves that feature untouched. seconds matters only when recording.
struct Options {
    int device = 0;
    int deinterlace = -1;
    int denoise = -1;
    const char* palette = nullptr;
    const char* snapshot = nullptr;
    const char* record = nullptr;
    int seconds = 3;
    bool audio = false;
};

// Each value flag consumes the next argument. A value flag given last, or any unknown flag
// (including --list among other arguments), makes parsing fail, and main then prints usage.
// std::atoi turns non-numeric text into 0.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--audio")
            options.audio = true;
        else if (flag == "--device" && hasValue)
            options.device = std::atoi(argv[++i]);
        else if (flag == "--deinterlace" && hasValue)
            options.deinterlace = std::atoi(argv[++i]);
        else if (flag == "--denoise" && hasValue)
            options.denoise = std::atoi(argv[++i]);
        else if (flag == "--pcolor" && hasValue)
            options.palette = argv[++i];
        else if (flag == "--snapshot" && hasValue)
            options.snapshot = argv[++i];
        else if (flag == "--record" && hasValue)
            options.record = argv[++i];
        else if (flag == "--seconds" && hasValue)
            options.seconds = std::atoi(argv[++i]);
        else
            return false;
    }
    return true;
}

int run(const Options& options) {
    int error = 0;
    DXDevice device = DXOpenDevice(options.device, &error);
    if (!device)
        return fail("no such device", error);
    if (const int hr = DXDeviceRun(device); hr != 0)
        return fail("the device does not run", hr);
    // Effects are switched on after DXDeviceRun and before the preview starts.
    if (options.deinterlace >= 0)
        if (const int hr = DXEnableDeinterlace(device, options.deinterlace); hr != 0)
            return fail("deinterlacing refused", hr);
    if (options.denoise >= 0)
        if (const int hr = DXEnableDenoise(device, options.denoise); hr != 0)
            return fail("denoising refused", hr);
    if (options.palette)
        if (const int hr = DXEnablePColor(device, options.palette, 1); hr != 0)
            return fail("pseudo-colour refused", hr);
    // The snapshot is read back from this 360 × 288 window.
    zv::gdi::HWND window = zv::gdi::CreateWindowHandle(360, 288);
    if (const int hr = DXStartPreview(device, window, nullptr, 0); hr != 0)
        return fail("no preview", hr);
    if (options.record) {
        if (const int hr = DXStartCapture(device, options.record, options.audio, 0, 0, 0); hr != 0)
            return fail("recording refused", hr);
        std::printf("recording %s for %d s\n", options.record, options.seconds);
    }
    // Without recording, the preview runs for 1 s whatever --seconds says.
    std::this_thread::sleep_for(std::chrono::seconds(options.record ? options.seconds : 1));
    // Reached even when no capture was started.
    DXStopCapture(device);
    // The picture is read after capture stops, while the device still runs.
    if (options.snapshot && !savePpm(options.snapshot, zv::gdi::ReadSurface(window)))
        return fail("the picture was not saved", -1);
    DXDeviceStop(device);
    zv::gdi::DestroyWindowHandle(window);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    // --list is recognised only as the sole argument.
    const bool listing = argc == 2 && std::strcmp(argv[1], "--list") == 0;
    if (!listing && !parse(argc, argv, options)) {
        std::fprintf(
            stderr, "usage: mavisto-demo --list | [--device N] [--deinterlace MODE] [--denoise VALUE] "
                    "[--pcolor PALETTE] [--snapshot FILE.ppm] [--record FILE.avi] [--seconds N] [--audio]\n");
        return 2;
    }
    if (listing)
        return list();
    // Exit codes are 2 for usage, 1 for a failure and 0 for success. DXUninitialize runs whatever
    // run returns.
    if (const int hr = DXInitialize(); hr != 0)
        return fail("no capture device", hr);
    const int result = run(options);
    DXUninitialize();
    return result;
}
