/*
 * Reads and writes ODBC data sources through the unixODBC installer calls on odbc.ini, and turns a
 * data source name plus the caller's attributes into the attribute list a connection is built
 * from. Every installer read or write runs inside withConfigMode, which holds one mutex and
 * switches the installer between the user's and the system's entries for that call only. Reading
 * merges the user's entries over the system's; writing touches only the user's. A failed write
 * throws Error carrying the installer's message.
 */
#include "odbc/data_source.h"

#include "odbc/error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <odbcinst.h>

namespace zv::odbc {
namespace {

// The installer's config mode is shared state, so two threads switching it at once would read or
// write each other's entries.
std::mutex configModeMutex;

// Appends the installer's first queued message when one can be had and passes its code as the
// error number; the SQLSTATE is left empty.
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
    // Restoring in a destructor sets the mode back even when `f` throws.
    struct Restore {
        UWORD mode;
        ~Restore() { SQLSetConfigMode(mode); }
    } restore{previous};
    return f();
}

std::optional<std::string> valueOf(UWORD mode, std::string_view name, std::string_view key) {
    const std::string section(name), entry(key);
    return withConfigMode(mode, [&]() -> std::optional<std::string> {
        // A default that no stored value holds, so a key that is absent is told apart from one set
        // to an empty string.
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
        // With a null key the call lists the section's key names instead of a value; a negative
        // length gives an empty list.
        const int length =
            SQLGetPrivateProfileString(section.c_str(), nullptr, "", buffer, sizeof buffer, "odbc.ini");
        return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
    });
    // The key names, each ended by a NUL.
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t start = 0; start < keys.size();) {
        // A last name with no NUL after it ends at the string's end: "A\0B" yields "A", then "B".
        const std::size_t end = std::min(keys.find('\0', start), keys.size());
        const std::string key = keys.substr(start, end - start);
        // Empty names are skipped, and so is a key whose value can no longer be read.
        if (!key.empty())
            if (auto value = valueOf(mode, name, key))
                values.emplace_back(key, *value);
        start = end + 1;
    }
    return values;
}

// Case is folded byte by byte; strings of different lengths never match.
bool equalNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

using Values = std::vector<std::pair<std::string, std::string>>;

Values::const_iterator find(const Values& values, std::string_view key) {
    return std::find_if(values.begin(), values.end(),
                        [&](const auto& value) { return equalNoCase(value.first, key); });
}

// A null `value` removes the key from the user's entries.
void writeValue(const std::string& section, const std::string& key, const char* value) {
    const bool written = withConfigMode(ODBC_USER_DSN, [&] {
        return SQLWritePrivateProfileString(section.c_str(), key.c_str(), value, "odbc.ini");
    });
    if (!written)
        throwInstallerError("cannot write " + key + " of the data source " + section);
}

} // namespace

void writeUserDataSource(std::string_view name, const Values& values) {
    const std::string section(name);
    for (const auto& [key, value] : values)
        writeValue(section, key, value.c_str());
}

// Dropping user entries equal to the system's lets later changes to the system's source show
// through; a Driver is added only when neither side names one.
void registerDataSourceServer(std::string_view name, const std::string& server) {
    const std::string section(name);
    const Values user = valuesOf(ODBC_USER_DSN, name);
    const Values system = valuesOf(ODBC_SYSTEM_DSN, name);
    // What an earlier version copied of the system's source: the user's values alike with it.
    for (const auto& [key, value] : user)
        if (const auto own = find(system, key); own != system.end() && own->second == value)
            writeValue(section, key, nullptr);
    writeValue(section, "SERVER", server.c_str());
    if (find(user, "Driver") == user.end() && find(system, "Driver") == system.end())
        writeValue(section, "Driver", mariaDbDriver().c_str());
}

std::optional<std::string> readDataSource(std::string_view name, std::string_view key) {
    return attributeValue(readDataSource(name), key);
}

// Keys match case-insensitively; a user value always wins over the system's.
Values readDataSource(std::string_view name) {
    Values values = valuesOf(ODBC_USER_DSN, name);
    for (auto& value : valuesOf(ODBC_SYSTEM_DSN, name))
        if (find(values, value.first) == values.end())
            values.push_back(std::move(value));
    return values;
}

Values dataSourceReached(std::string_view name, const Values& attributes) {
    Values values = readDataSource(name);
    std::erase_if(values,
                  [&](const auto& value) { return find(attributes, value.first) != attributes.end(); });
    values.insert(values.end(), attributes.begin(), attributes.end());
    // The driver takes a socket over the server's name: another server is reached by its name.
    const auto server = find(values, "SERVER");
    if (server != values.end() && !server->second.empty() && !equalNoCase(server->second, "localhost"))
        std::erase_if(values, [](const auto& value) { return equalNoCase(value.first, "SOCKET"); });
    return values;
}

Values dataSourceConnection(std::string_view name, const Values& attributes) {
    // A source naming no Driver is passed by its DSN, for the driver manager to resolve.
    if (!attributeValue(readDataSource(name), "Driver")) {
        Values values{{"DSN", std::string(name)}};
        values.insert(values.end(), attributes.begin(), attributes.end());
        return values;
    }
    return dataSourceReached(name, attributes);
}

std::optional<std::string> attributeValue(const Values& values, std::string_view key) {
    const auto value = find(values, key);
    if (value == values.end())
        return std::nullopt;
    return value->second;
}

std::string mariaDbDriver() {
    static constexpr char registered[] = "MariaDB Unicode";
    char buffer[4096] = {};
    WORD length = 0;
    // The registered name is preferred; failing that, the first library path that exists.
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
    // Returned even when nothing is found, so the failure of the opening names this driver.
    return registered;
}

} // namespace zv::odbc
