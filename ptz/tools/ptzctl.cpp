// ptzctl: drives a camera head through libgyrolo from a shell.
#include "gyrolo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Maps command words to the library's command codes; words are matched exactly.
const std::map<std::string_view, int> kCommands{
    {"up", PTZ_UP},
    {"down", PTZ_DOWN},
    {"left", PTZ_LEFT},
    {"right", PTZ_RIGHT},
    {"up-left", PTZ_UP_LEFT},
    {"up-right", PTZ_UP_RIGHT},
    {"down-left", PTZ_DOWN_LEFT},
    {"down-right", PTZ_DOWN_RIGHT},
    {"scan", PTZ_AUTO_SCAN},
    {"iris-open", PTZ_IRIS_OPEN},
    {"iris-close", PTZ_IRIS_CLOSE},
    {"focus-near", PTZ_FOCUS_NEAR},
    {"focus-far", PTZ_FOCUS_FAR},
    {"zoom-wide", PTZ_ZOOM_WIDE},
    {"zoom-tele", PTZ_ZOOM_TELE},
    {"stop", PTZ_STOP},
    {"extra-i", PTZ_EXTRA_I},
    {"extra-j", PTZ_EXTRA_J},
    {"extra-k", PTZ_EXTRA_K},
};

int usage() {
    std::fputs(
        "usage: ptzctl --list\n"
        "       ptzctl --port N --protocol INDEX|NAME [--baud RATE] [--address A] COMMAND...\n"
        "commands: up down left right up-left up-right down-left down-right scan iris-open iris-close\n"
        "          focus-near focus-far zoom-wide zoom-tele stop extra-i extra-j extra-k\n"
        "          key:C (a command character, e.g. key:M) set:N goto:N (presets) wait:MS\n",
        stderr);
    // Every argument error returns this value as the exit status.
    return 2;
}

bool parseInt(const char* text, int& value) {
    char* end = nullptr;
    // Base 0 accepts "0x1F" as 31 and "010" as octal 8. The whole text must parse, so "12a" is
    // rejected.
    const long v = std::strtol(text, &end, 0);
    if (end == text || *end != '\0')
        return false;
    value = static_cast<int>(v);
    return true;
}

int findProtocol(const char* text) {
    int index = -1;
    // A number is taken as an index first; only non-numeric text is matched against the names.
    if (parseInt(text, index))
        return index;
    for (int i = 0; i < GetProtocolCount(); ++i) {
        // Exact, case-sensitive match against each registered name.
        if (std::strcmp(GetProtocolName(i), text) == 0)
            return i;
    }
    return -1;
}

// Every command goes to slot 0, set up by main. The prefixed forms parse from command.data(), so
// the view must end in a NUL, as argv strings do.
bool runCommand(std::string_view command) {
    int number = 0;
    if (const auto it = kCommands.find(command); it != kCommands.end()) {
        SendPtzCmd(0, it->second);
    } else if (command.starts_with("key:") && command.size() == 5) {
        SendPtzCmd(0, static_cast<unsigned char>(command[4]));
    } else if (command.starts_with("set:") && parseInt(command.data() + 4, number)) {
        PresetOperation(0, PTZ_SET_PRESET, number);
    } else if (command.starts_with("goto:") && parseInt(command.data() + 5, number)) {
        PresetOperation(0, PTZ_GOTO_PRESET, number);
    } else if (command.starts_with("wait:") && parseInt(command.data() + 5, number) && number >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(number));
    } else {
        std::fprintf(stderr, "ptzctl: unknown command '%.*s'\n", static_cast<int>(command.size()),
                     command.data());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Initialised before parsing so that --list can query the protocol table.
    InitPtzResourceEx(0, 1);
    int port = -1, baud = 9600, address = 1, protocol = -1;
    int i = 1;
    // Options run up to the first argument not starting with "--"; the rest are commands.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string_view option = argv[i];
        if (option == "--list") {
            for (int p = 0; p < GetProtocolCount(); ++p)
                std::printf("%2d %s\n", p, GetProtocolName(p));
            ReleasePtzResourceEx();
            return 0;
        }
        // Every option other than --list takes a value, so a trailing option is an error.
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        bool ok = true;
        if (option == "--port")
            ok = parseInt(value, port);
        else if (option == "--baud")
            ok = parseInt(value, baud);
        else if (option == "--address")
            ok = parseInt(value, address);
        else if (option == "--protocol")
            ok = (protocol = findProtocol(value)) >= 0;
        else
            ok = false;
        if (!ok)
            return usage();
    }
    // Needs a port of at least 1, a protocol, and at least one command left after the options.
    if (port < 1 || protocol < 0 || i == argc)
        return usage();
    // Sets up slot 0, so success returns 0.
    if (SetupPtz(0, port, static_cast<unsigned>(protocol), baud, address) != 0) {
        std::fprintf(stderr, "ptzctl: no protocol %d\n", protocol);
        return 1;
    }
    int status = 0;
    // Stops at the first unknown command and exits with status 2; the commands before it have
    // already run.
    for (; i < argc && status == 0; ++i) {
        if (!runCommand(argv[i]))
            status = 2;
    }
    // Also reached after a failed command, so the library is released on that path too.
    ReleasePtzResourceEx();
    return status;
}
