#include "odbc/data_source.h"

#include "odbc/error.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <odbcinst.h>

namespace zv::odbc {
namespace {

std::mutex configModeMutex;

[[noreturn]] void throwInstallerError(const std::string& what) {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    std::string text = what;
    if (SQLInstallerError(1, &code, message, sizeof message, &length) == SQL_SUCCESS)
        text += ": " + std::string(message);
    throw Error(text, "", static_cast<int>(code));
}

// Runs `f` with the installer switched to `mode` (ODBC_USER_DSN, ODBC_BOTH_DSN); restores the mode
// afterwards.
template <typename F>
auto withConfigMode(UWORD mode, F f) {
    std::lock_guard lock(configModeMutex);
    UWORD previous = ODBC_BOTH_DSN;
    SQLGetConfigMode(&previous);
    SQLSetConfigMode(mode);
    struct Restore {
        UWORD mode;
        ~Restore() { SQLSetConfigMode(mode); }
    } restore{previous};
    return f();
}

std::optional<std::string> valueOf(UWORD mode, std::string_view name, std::string_view key) {
    const std::string section(name), entry(key);
    return withConfigMode(mode, [&]() -> std::optional<std::string> {
        static constexpr char missing[] = "\x01missing";
        char buffer[4096] = {};
        SQLGetPrivateProfileString(section.c_str(), entry.c_str(), missing, buffer, sizeof buffer,
                                   "odbc.ini");
        if (std::string(buffer) == missing)
            return std::nullopt;
        return std::string(buffer);
    });
}

std::vector<std::pair<std::string, std::string>> valuesOf(UWORD mode, std::string_view name) {
    const std::string section(name);
    const std::string keys = withConfigMode(mode, [&] {
        char buffer[8192] = {};
        const int length =
            SQLGetPrivateProfileString(section.c_str(), nullptr, "", buffer, sizeof buffer, "odbc.ini");
        return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
    });
    // The key names, each ended by a NUL.
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = std::min(keys.find('\0', start), keys.size());
        const std::string key = keys.substr(start, end - start);
        if (!key.empty())
            if (auto value = valueOf(mode, name, key))
                values.emplace_back(key, *value);
        start = end + 1;
    }
    return values;
}

} // namespace

void writeUserDataSource(std::string_view name,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string section(name);
    // A user source hides the system's of its name whole: a new one starts from the system's values.
    std::vector<std::pair<std::string, std::string>> written;
    if (valuesOf(ODBC_USER_DSN, name).empty())
        written = valuesOf(ODBC_SYSTEM_DSN, name);
    written.insert(written.end(), values.begin(), values.end());
    withConfigMode(ODBC_USER_DSN, [&] {
        for (const auto& [key, value] : written)
            if (!SQLWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "odbc.ini"))
                throwInstallerError("cannot write " + key + " of the data source " + section);
        return 0;
    });
}

std::optional<std::string> readDataSource(std::string_view name, std::string_view key) {
    return valueOf(ODBC_BOTH_DSN, name, key);
}

std::vector<std::pair<std::string, std::string>> readDataSource(std::string_view name) {
    return valuesOf(ODBC_BOTH_DSN, name);
}

std::string mariaDbDriver() {
    static constexpr char registered[] = "MariaDB Unicode";
    char buffer[4096] = {};
    WORD length = 0;
    if (SQLGetInstalledDrivers(buffer, sizeof buffer, &length)) {
        // A list of NUL-terminated names, ended by an empty one.
        for (const char* p = buffer; *p != '\0' && p < buffer + sizeof buffer; p += std::strlen(p) + 1)
            if (std::string_view(p) == registered)
                return registered;
    }
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so", "/usr/lib/odbc/libmaodbc.so",
                             "/usr/lib64/libmaodbc.so"})
        if (std::filesystem::exists(path))
            return path;
    return registered;
}

} // namespace zv::odbc
