// A host process of its own for the tests: calls the exports its arguments name, in order, and prints
// "<argument>=<result>" for each.
//   init[:<width>x<height>]  InitializeResourceEx (352 x 288 unless given)
//   start                    StartDsp(60, 8)
//   channels                 GetTotalChannels
//   cards                    GetTotalCards
//   open:<channel>           OpenChannel
//   release                  ReleaseResourceEx
//   hold                     waits until its standard input closes (prints nothing)

#include "cadrivo/cadrivo.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

int Call(const std::string& call) {
    if (call.rfind("init", 0) == 0) {
        int width = 352, height = 288;
        std::sscanf(call.c_str(), "init:%dx%d", &width, &height);
        return InitializeResourceEx(nullptr, width, height, 0, 0);
    }
    if (call == "start") {
        return StartDsp(60, 8);
    }
    if (call == "channels") {
        return GetTotalChannels();
    }
    if (call == "cards") {
        return GetTotalCards();
    }
    if (call.rfind("open:", 0) == 0) {
        return OpenChannel(static_cast<std::uint32_t>(std::stoul(call.substr(5))));
    }
    if (call == "release") {
        return ReleaseResourceEx();
    }
    std::fprintf(stderr, "unknown call %s\n", call.c_str());
    return -1000;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string call = argv[i];
        if (call == "hold") {
            char byte = 0;
            while (read(STDIN_FILENO, &byte, 1) > 0) {
            }
            continue;
        }
        std::printf("%s=%d\n", call.c_str(), Call(call));
        std::fflush(stdout);
    }
    return 0;
}
