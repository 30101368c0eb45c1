/*
 * Builds the database fixtures around the server that ZV_DB_DIR describes. TestServer reads the
 * socket, data folder and port from there and gives root attributes over TCP. TestDatabase
 * connects without a database to drop and then create its numbered database, and it drops that
 * database again when it owns it. TempOdbcIni and TempSystemOdbcIni point ODBCINI and ODBCSYSINI
 * at new temporary folders and put the old value back on destruction. User data sources are
 * written through writeUserDataSource; system ones go through the installer in system mode.
 */
#include "odbc/testing/test_database.h"

#include "odbc/data_source.h"
#include "odbc/error.h"

#include <cstdlib>
#include <fstream>
#include <odbcinst.h>
#include <stdexcept>
#include <unistd.h>

namespace zv::odbc::testing {
namespace {

std::string requireEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset.
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: register the test with DATABASE");
    return value;
}

std::string backquoted(const std::string& identifier) {
    std::string out = "`";
    // Each backquote is doubled: a`b gives `a``b`.
    for (char c : identifier)
        out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// Each fixture gets a database of its own, so that one left behind never blocks the next.
std::string freshName() {
    // Counts per process: with ZV_TEST_DB=zvtest, the first fixture gets zvtest, the second
    // zvtest_2 and the third zvtest_3.
    static int instances = 0;
    std::string base = requireEnv("ZV_TEST_DB");
    return ++instances == 1 ? base : base + "_" + std::to_string(instances);
}

// The server sometimes leaves the backup copies of trigger files ("*.TRG-", "*.TRN-") behind,
// and then refuses to drop the database as "Directory not empty" (1010). Those copies are
// removed and the drop is tried again.
void dropDatabase(const TestServer& server, const std::string& name) {
    Connection admin(server.connectionString());
    const std::string drop = "drop database if exists " + backquoted(name);
    try {
        admin.exec(drop);
    } catch (const Error& error) {
        // Only 1010 is retried; any other error goes to the caller unchanged.
        if (error.nativeError() != 1010)
            throw;
        std::error_code ignored;
        // With the error_code overload, a missing database folder yields no entries instead of
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(server.dataDir / name, ignored)) {
            std::string extension = entry.path().extension().string();
            if (extension == ".TRG-" || extension == ".TRN-")
                std::filesystem::remove(entry.path(), ignored);
        }
        // A second failure is not caught and reaches the caller.
        admin.exec(drop);
    }
}

std::filesystem::path temporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-odbcini-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder for odbc.ini");
    return pattern;
}

// Sets the environment variable `name` to `path`; gives its value before.
std::optional<std::string> pointAt(const char* name, const std::filesystem::path& path) {
    std::optional<std::string> previous;
    if (const char* current = std::getenv(name))
        previous = current;
    setenv(name, path.c_str(), 1);
    return previous;
}

void restore(const char* name, const std::optional<std::string>& previous, const std::filesystem::path& dir) {
    if (previous)
        setenv(name, previous->c_str(), 1);
    else
        unsetenv(name);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace

TestServer TestServer::fromEnvironment() {
    std::filesystem::path dir = requireEnv("ZV_DB_DIR");
    TestServer server;
    server.socket = dir / "mysqld.sock";
    server.dataDir = dir / "data";
    std::ifstream portFile(dir / "port");
    // A missing file or a first word that is not a number both fail the read and throw.
    if (!(portFile >> server.port))
        throw std::runtime_error("no port in " + (dir / "port").string() + ": is the test server running?");
    return server;
}

std::vector<std::pair<std::string, std::string>> TestServer::attributes(const std::string& database) const {
    std::vector<std::pair<std::string, std::string>> out = {{"Driver", mariaDbDriver()},
                                                            {"SERVER", "127.0.0.1"},
                                                            {"PORT", std::to_string(port)},
                                                            {"UID", "root"},
                                                            {"PWD", ""}};
    // Without a database the connection is made at server level, as dropDatabase and the
    // constructor need.
    if (!database.empty())
        out.emplace_back("DATABASE", database);
    return out;
}

std::string TestServer::connectionString(const std::string& database) const {
    return odbc::connectionString(attributes(database));
}

TestDatabase::TestDatabase() : server_(TestServer::fromEnvironment()), name_(freshName()) {
    // Dropped first, so that a database left behind by an earlier run that crashed does not make
    // the create fail.
    dropDatabase(server_, name_);
    // Connected without a database, since this one does not exist yet.
    Connection(server_.connectionString())
        .exec("create database " + backquoted(name_) + " character set utf8mb4");
}

TestDatabase::TestDatabase(Joined)
    : server_(TestServer::fromEnvironment()), name_(requireEnv("ZV_TEST_DB")), owned_(false) {}

TestDatabase::~TestDatabase() {
    if (!owned_)
        return;
    try {
        // Errors are swallowed so that the destructor never throws.
        dropDatabase(server_, name_);
    } catch (const std::exception&) {
        // Left behind; the next run drops it first.
    }
}

void TestDatabase::writeDataSource(const std::string& dsn) const {
    // No UID or PWD: the code that connects adds them to its own connection string.
    writeUserDataSource(dsn, {{"Driver", mariaDbDriver()},
                              {"SERVER", "127.0.0.1"},
                              {"PORT", std::to_string(server_.port)},
                              {"DATABASE", name_}});
}

TempOdbcIni::TempOdbcIni()
    : dir_(temporaryFolder()), file_(dir_ / "odbc.ini"), previous_(pointAt("ODBCINI", file_)) {
    // The empty file is created at once, so ODBCINI never names a file that does not exist.
    std::ofstream(file_).flush();
}

TempOdbcIni::~TempOdbcIni() {
    restore("ODBCINI", previous_, dir_);
}

TempSystemOdbcIni::TempSystemOdbcIni() : dir_(temporaryFolder()), previous_(pointAt("ODBCSYSINI", dir_)) {
    std::ofstream(dir_ / "odbc.ini").flush(); // the installer writes only to a file that is there
}

TempSystemOdbcIni::~TempSystemOdbcIni() {
    restore("ODBCSYSINI", previous_, dir_);
}

void TempSystemOdbcIni::writeDataSource(
    const std::string& dsn, const std::vector<std::pair<std::string, std::string>>& values) const {
    // Through the installer, which then forgets what it read of the files before.
    UWORD mode = ODBC_BOTH_DSN;
    // The caller's mode is saved and put back after the writes, so later installer calls keep it;
    // the mode is also put back before the throw.
    SQLGetConfigMode(&mode);
    SQLSetConfigMode(ODBC_SYSTEM_DSN);
    bool written = true;
    // Because of the &&, no key is written after the first failed write.
    for (const auto& [key, value] : values)
        written =
            written && SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "odbc.ini");
    SQLSetConfigMode(mode);
    if (!written)
        throw std::runtime_error("cannot write the system data source " + dsn + " in " + dir_.string());
}

} // namespace zv::odbc::testing
