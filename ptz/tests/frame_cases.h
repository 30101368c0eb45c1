#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gyrolo::testing {

// Command codes of the exports.
enum : int {
    UP = 0x33,
    DOWN,
    LEFT,
    RIGHT,
    UP_LEFT,
    UP_RIGHT,
    DOWN_LEFT,
    DOWN_RIGHT,
    SCAN,
    IRIS_OPEN = 0x3D,
    IRIS_CLOSE,
    FOCUS_NEAR,
    FOCUS_FAR,
    ZOOM_WIDE,
    ZOOM_TELE,
    STOP = 0x46,
    EXTRA_I = 0x49,
    EXTRA_J,
    EXTRA_K,
    SET = 0x51, // preset operations
    GOTO = 0x52,
};

// One call and the bytes it must put on the line (hexadecimal, empty: nothing).
struct Step {
    int code;
    std::string expected;
    int preset = 0;
};

inline Step Set(int preset, std::string expected) {
    return {SET, std::move(expected), preset};
}
inline Step Goto(int preset, std::string expected) {
    return {GOTO, std::move(expected), preset};
}

struct FrameCase {
    std::string name;
    unsigned protocol;
    int address;
    std::vector<Step> steps;
};

// One motion or lens command of a sweep: the frame it sends, then the frame of the Stop that follows it.
struct SweepStep {
    std::string command;
    std::string stop;
};

// Every motion and lens command in the order of the export's codes, each followed by Stop.
inline FrameCase Sweep(std::string name, unsigned protocol, int address,
                       const std::vector<SweepStep>& commands) {
    static constexpr int kCommands[] = {UP,         DOWN,       LEFT,       RIGHT,     UP_LEFT,
                                        UP_RIGHT,   DOWN_LEFT,  DOWN_RIGHT, SCAN,      IRIS_OPEN,
                                        IRIS_CLOSE, FOCUS_NEAR, FOCUS_FAR,  ZOOM_WIDE, ZOOM_TELE};
    FrameCase sweep{std::move(name), protocol, address, {}};
    for (std::size_t i = 0; i < commands.size() && i < std::size(kCommands); ++i) {
        sweep.steps.push_back({kCommands[i], commands[i].command});
        sweep.steps.push_back({STOP, commands[i].stop});
    }
    return sweep;
}

// A sweep whose Stop always sends the same frame.
inline FrameCase Sweep(std::string name, unsigned protocol, int address, const std::string& stop,
                       const std::vector<std::string>& commands) {
    std::vector<SweepStep> steps;
    for (const std::string& command : commands)
        steps.push_back({command, stop});
    return Sweep(std::move(name), protocol, address, steps);
}

inline std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

} // namespace gyrolo::testing
