/*
 * Keeps a process-wide, mutex-guarded switch and log path for the debug log. InitLogFile turns
 * logging on only if the marker file can be opened, and in that case empties the log. LogMessage
 * formats each line, then opens, appends and closes the file under the same mutex, so lines from
 * different threads do not interleave.
 */
#include "sdk/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

namespace cadrivo {
namespace {

struct LogState {
    std::mutex mutex;
    bool on = false;
    std::filesystem::path file;
};

LogState& State() {
    // Created on first use, so logging called from any static initialiser still finds a
    // constructed state.
    static LogState state;
    return state;
}

} // namespace

std::filesystem::path LogMarkerPath() {
    const char* setting = std::getenv("CADRIVO_LOG_MARKER");
    // An empty setting counts as unset.
    if (setting != nullptr && *setting != '\0') {
        return setting;
    }
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    return (error ? std::filesystem::path("/tmp") : temp) / "ShowMsg.nvc";
}

std::filesystem::path DefaultLogPath() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // If /proc/self/exe cannot be read, the log goes to the current directory instead.
    return (error ? std::filesystem::current_path() : exe.parent_path()) / "ShowMsg.log";
}

void InitLogFile(const std::filesystem::path& marker, const std::filesystem::path& log) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // The state is fixed at this moment; creating or removing the marker later changes nothing
    // until the next InitLogFile.
    s.on = std::ifstream(marker).good();
    s.file = log;
    if (s.on) {
        std::ofstream(log, std::ios::trunc);
    }
}

bool LoggingOn() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.on;
}

void LogMessage(bool withTime, const char* format, ...) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.on) {
        return;
    }
    // Longer messages are cut to 1024 characters plus the terminator.
    char message[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Opening the file per line keeps no descriptor between calls. A failed open drops the line
    // silently.
    std::FILE* file = std::fopen(s.file.c_str(), "a");
    if (file == nullptr) {
        return;
    }
    if (withTime) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        // Hours, minutes and seconds are separated by hyphens, not colons.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
        std::fprintf(file, "%s, Time is %s\n", message, stamp);
    } else {
        std::fprintf(file, "%s\n", message);
    }
    std::fclose(file);
}

} // namespace cadrivo
