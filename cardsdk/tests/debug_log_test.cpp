/*
 * Drives the debug log through its marker file in one temporary directory. With no marker,
 * InitLogFile leaves logging off and LogMessage creates nothing. With the marker, InitLogFile
 * turns logging on and empties an existing log, and each message is appended, with a true first
 * argument adding a time stamp. Removing the marker and initialising again stops further writes.
 */
#include "sdk/debug_log.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace cadrivo {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DebugLog, WritesOnlyWhileTheMarkerExistsAndEmptiesAtInit) {
    // The process id keeps concurrent test runs out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("cadrivo-log-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path marker = dir / "ShowMsg.nvc";
    const fs::path log = dir / "ShowMsg.log";

    InitLogFile(marker, log);
    EXPECT_FALSE(LoggingOn());
    LogMessage(false, "Total:%d\n", 2);
    EXPECT_FALSE(fs::exists(log));

    std::ofstream(marker) << "";
    std::ofstream(log) << "old line\n";
    InitLogFile(marker, log);
    EXPECT_TRUE(LoggingOn());
    EXPECT_EQ(Read(log), "");
    LogMessage(false, "Dsp DeviceCount:%d", 4);
    LogMessage(true, "StartRecord,%d", 3);
    const std::string text = Read(log);
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex("Dsp DeviceCount:4\nStartRecord,3, Time is \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\n")))
        << text;

    fs::remove(marker);
    InitLogFile(marker, log);
    LogMessage(false, "after");
    EXPECT_EQ(Read(log), text);
    fs::remove_all(dir);
    EXPECT_EQ(DefaultLogPath().filename(), "ShowMsg.log");
}

} // namespace
} // namespace cadrivo
