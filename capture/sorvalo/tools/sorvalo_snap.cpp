// Snaps a JPEG file with the clock drawn in from a capture device, to try the library by hand:
//   sorvalo-snap [file.jpg] [device index] [quality]
#include "sorvalo/sorvalo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "snapshot.jpg";
    const int index = argc > 2 ? std::atoi(argv[2]) : 0;
    const int quality = argc > 3 ? std::atoi(argv[3]) : 85;

    if (const int result = DXInitialize(); result != 0) {
        std::fprintf(stderr, "no capture library (%d)\n", result);
        return 1;
    }
    int error = 0;
    DXDevice device = DXOpenDevice(index, &error);
    if (!device) {
        std::fprintf(stderr, "device %d does not open (%d)\n", index, error);
        DXUninitialize();
        return 1;
    }
    int result = DXDeviceRun(device);
    if (result == 0) {
        // White on black, 16 points, at the top left.
        DXSetOSD(device, 1, 8, 8, "", 160, "Arial", 0xFFFFFF, 0x000000, 0, 0);
        DXEnableOSD(device, 1, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        result = DXSnapToJPGFile(device, path.c_str(), quality, nullptr);
        DXSetOSD(device, 1, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0);
        DXDeviceStop(device);
    }
    DXCloseDevice(device);
    DXUninitialize();
    if (result != 0) {
        std::fprintf(stderr, "snapshot failed (%d)\n", result);
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
