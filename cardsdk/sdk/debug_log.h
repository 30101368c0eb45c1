#pragma once

// The SDK's debug log: on only while a marker file exists at initialisation; lines go to "ShowMsg.log"
// beside the host executable, which every initialisation empties.

#include <filesystem>

namespace cadrivo {

// The marker's path: the CADRIVO_LOG_MARKER setting, else "ShowMsg.nvc" in the temporary directory.
std::filesystem::path LogMarkerPath();
// The host executable's directory followed by "ShowMsg.log".
std::filesystem::path DefaultLogPath();

void InitLogFile(const std::filesystem::path& marker = LogMarkerPath(),
                 const std::filesystem::path& log = DefaultLogPath());
bool LoggingOn();

// printf-style; with time, the line ends ", Time is <local time>".
[[gnu::format(printf, 2, 3)]] void LogMessage(bool withTime, const char* format, ...);

} // namespace cadrivo
