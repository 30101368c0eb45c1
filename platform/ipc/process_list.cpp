#include "ipc/process_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace zv {
namespace fs = std::filesystem;

namespace {

std::string baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string executableName(const fs::path& processDir) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(processDir / "exe", error);
    if (!error) {
        // A replaced executable reads as "<path> (deleted)".
        std::string text = exe.string();
        constexpr std::string_view deleted = " (deleted)";
        if (text.ends_with(deleted))
            text.resize(text.size() - deleted.size());
        return baseName(text);
    }
    std::ifstream cmdline(processDir / "cmdline", std::ios::binary);
    std::string argv0;
    if (std::getline(cmdline, argv0, '\0') && !argv0.empty())
        return baseName(argv0);
    std::ifstream comm(processDir / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

} // namespace

std::vector<std::string> runningExecutableNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::ranges::all_of(pid, [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::string name = executableName(entry.path());
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

bool isProcessRunning(std::string_view name) {
    return std::ranges::any_of(runningExecutableNames(), [&](const std::string& running) {
        return equalsIgnoringAsciiCase(running, name);
    });
}

} // namespace zv
