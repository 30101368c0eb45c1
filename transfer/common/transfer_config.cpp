/*
 * Reads the program's settings from config.ini and derives from them the deciphered passwords, the
 * timer interval, the statement and lock time-outs and the ODBC connection string, each read
 * afresh through ReadConfig on every call.
 */
#include "transfer_config.h"

#include "crypto/string_cipher.h"
#include "ini/ini_file.h"
#include "odbc/connection.h"
#include "odbc/data_source.h"

#include <algorithm>
#include <charconv>

namespace transfer {

TransferConfig::TransferConfig(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string TransferConfig::ReadConfig(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    // A new IniFile per call, so edits to the file take effect without restarting.
    return zv::IniFile(path()).readString(section, key, defaultValue);
}

std::optional<std::string> TransferConfig::DecryptText(std::string_view cipherText,
                                                       std::string_view keyText) {
    // An empty setting gives empty text without calling the cipher.
    if (cipherText.empty())
        return std::string();
    return zv::decryptString(cipherText, keyText);
}

std::string TransferConfig::passwordKey() const {
    return ReadConfig("安全", "PasswordKey", defaultPasswordKey);
}

std::optional<std::string> TransferConfig::password(std::string_view section, std::string_view key) const {
    return DecryptText(ReadConfig(section, key, ""), passwordKey());
}

namespace {

std::optional<int> wholeNumber(const std::string& text) {
    int number = 0;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, number);
    // The whole text must be the number: "10 " or "+5" fail, "-5" parses and is left to the caller
    // to reject.
    if (text.empty() || error != std::errc() || rest != end)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<int> TransferConfig::timerMinutes() const {
    const auto minutes = wholeNumber(timerText());
    // 2147483647 / 60000 = 35791, the most minutes whose milliseconds still fit in an int.
    constexpr int maxMinutes = 0x7fffffff / 60000;
    if (!minutes || *minutes < 0 || *minutes > maxMinutes)
        return std::nullopt;
    return minutes;
}

int TransferConfig::statementTimeoutSeconds() const {
    constexpr int defaultSeconds = 120;
    const auto seconds = wholeNumber(ReadConfig("Server", "timeout", std::to_string(defaultSeconds)));
    // Text that is not a whole number, zero or negative all fall back to 120.
    return seconds && *seconds > 0 ? *seconds : defaultSeconds;
}

int TransferConfig::lockWaitSeconds() const {
    // Integer division: 120 gives 30, while 3 gives 0 and is raised to 1.
    return std::max(1, statementTimeoutSeconds() / 4);
}

std::string TransferConfig::connectionString(const std::string& dataSource, const std::string& user,
                                             const std::string& password) const {
    // An opening never waits longer than the platform's login time-out.
    constexpr int loginSeconds = 15;
    // The login wait is the smaller of the statement time-out and 15 seconds: 120 gives 15, 5
    // gives 5.
    const int timeout = statementTimeoutSeconds();
    const std::string seconds = std::to_string(timeout);
    // The driver's opening statement takes no parameters: only numbers.
    const std::string lockWait = std::to_string(lockWaitSeconds());
    const std::string sessionSettings = "set session idle_transaction_timeout=" + seconds +
                                        ", session innodb_lock_wait_timeout=" + lockWait +
                                        ", session lock_wait_timeout=" + lockWait;
    return zv::odbc::connectionString(zv::odbc::dataSourceConnection(
        dataSource, {{"UID", user},
                     {"PWD", password},
                     {"CONN_TIMEOUT", std::to_string(std::min(timeout, loginSeconds))},
                     {"READ_TIMEOUT", seconds},
                     {"WRITE_TIMEOUT", seconds},
                     {"INITSTMT", sessionSettings}}));
}

} // namespace transfer
