#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace transfer {

// config.ini in the program's folder, read afresh on every call (Windows ini semantics, GBK on disk).
// A missing file, section or key gives the default. The programs never write it.
class TransferConfig {
public:
    static constexpr std::string_view defaultPasswordKey = "korvatum7!3";

    explicit TransferConfig(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path path() const { return folder_ / "config.ini"; }

    std::string ReadConfig(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // The plain text of a value enciphered with the depot program's string cipher; "" for "".
    // nullopt when the key does not fit (the result is no text).
    static std::optional<std::string> DecryptText(std::string_view cipherText, std::string_view keyText);

    // The key text of the stored passwords: [安全] PasswordKey, the depot program's key by default.
    std::string passwordKey() const;
    // An enciphered password setting, deciphered; nullopt when it does not decipher to text.
    std::optional<std::string> password(std::string_view section, std::string_view key) const;

    // Minutes between timer runs, [Server] time (default 10); nullopt when it is not a whole number
    // of minutes that a timer can hold.
    std::optional<int> timerMinutes() const;
    std::string timerText() const { return ReadConfig("Server", "time", "10"); }

    // How long a statement waits for the database's answer, and a write to go out, before the run ends
    // as on a lost connection: [Server] timeout in seconds (default 120). The server ends a session of
    // the programs whose transaction was left idle as long (its program lost it).
    int statementTimeoutSeconds() const;
    // How long a statement waits for a row or table another session holds: a quarter of the time-out
    // (at least a second), so that it is answered before the time-out and the retries of a transaction
    // outlast a session the server ends after the time-out.
    int lockWaitSeconds() const;
    // The connection string of a data source (its values as the programs read them, see
    // odbc::dataSourceConnection) with the time-outs; at every opening the driver sets the
    // session's: an open transaction left idle longer than the statements' time-out is ended by the
    // server, a lock is waited for at most lockWaitSeconds().
    std::string connectionString(const std::string& dataSource, const std::string& user,
                                 const std::string& password) const;

private:
    std::filesystem::path folder_;
};

} // namespace transfer
