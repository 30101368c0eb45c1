/*
 * Scans /proc for a process of the current user and IPC namespace whose executable name matches,
 * ignoring the case of A-Z. For each numeric entry it takes a name from the exe link, the first
 * command-line word or comm. It then checks the owner of the process directory and the namespace
 * read from the environment and arguments.
 */
#include "ipc/process_list.h"

#include "ipc/ipc_namespace.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv {
namespace fs = std::filesystem;

namespace {

std::string baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// When the exe link cannot be read, such as for another user's process, the name comes from the
// first NUL-ended word of cmdline, then from comm, whose trailing newline getline drops.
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

std::vector<std::string> nulSeparated(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');)
        words.push_back(std::move(word));
    return words;
}

bool belongsToThisUser(const fs::path& processDir) {
    struct stat status {};
    return ::stat(processDir.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

// Later matches win: the last ZV_IPC_NAMESPACE entry, then any --ns option, which overrides the
// environment; arguments[0] is skipped, and --ns needs a following word. Example:
// ZV_IPC_NAMESPACE=t0 and cmdline "sim --ns t1" give t1.
std::string namespaceOf(const fs::path& processDir) {
    constexpr std::string_view variable = "ZV_IPC_NAMESPACE=";
    std::string name;
    for (const std::string& entry : nulSeparated(processDir / "environ"))
        if (entry.starts_with(variable))
            name = entry.substr(variable.size());
    const std::vector<std::string> arguments = nulSeparated(processDir / "cmdline");
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--ns")
            name = arguments[i + 1];
    return ipcNamespaceName(name);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        // Adds 32 to A-Z only, so bytes above 127 must match exactly; ranges::equal also requires
        // equal lengths.
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

} // namespace

bool isProcessRunning(std::string_view name) {
    const std::string ownNamespace = ipcNamespace();
    std::error_code error;
    // If /proc cannot be opened, the iterator starts at its end and the result is false.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::ranges::all_of(pid, [](unsigned char c) { return std::isdigit(c); }))
            continue;
        // && short-circuits, so the owner is checked and environ and cmdline are read only for
        // processes whose name matches.
        if (equalsIgnoringAsciiCase(executableName(entry.path()), name) && belongsToThisUser(entry.path()) &&
            namespaceOf(entry.path()) == ownNamespace)
            return true;
    }
    return false;
}

} // namespace zv
