#include "odbc/testing/test_database.h"

#include "odbc/data_source.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace zv::odbc::testing {
namespace {

std::string requireEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: register the test with DATABASE");
    return value;
}

std::string backquoted(const std::string& identifier) {
    std::string out = "`";
    for (char c : identifier)
        out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

} // namespace

TestServer TestServer::fromEnvironment() {
    std::filesystem::path dir = requireEnv("ZV_DB_DIR");
    TestServer server;
    server.socket = dir / "mysqld.sock";
    std::ifstream portFile(dir / "port");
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
    if (!database.empty())
        out.emplace_back("DATABASE", database);
    return out;
}

std::string TestServer::connectionString(const std::string& database) const {
    return odbc::connectionString(attributes(database));
}

TestDatabase::TestDatabase() : server_(TestServer::fromEnvironment()), name_(requireEnv("ZV_TEST_DB")) {
    Connection admin(server_.connectionString());
    admin.exec("drop database if exists " + backquoted(name_));
    admin.exec("create database " + backquoted(name_) + " character set utf8mb4");
}

TestDatabase::~TestDatabase() {
    try {
        Connection admin(server_.connectionString());
        admin.exec("drop database if exists " + backquoted(name_));
    } catch (const std::exception&) {
        // Left behind; the next run drops it first.
    }
}

void TestDatabase::writeDataSource(const std::string& dsn) const {
    writeUserDataSource(dsn, {{"Driver", mariaDbDriver()},
                              {"SERVER", "127.0.0.1"},
                              {"PORT", std::to_string(server_.port)},
                              {"DATABASE", name_}});
}

TempOdbcIni::TempOdbcIni() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-odbcini-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder for odbc.ini");
    dir_ = pattern;
    file_ = dir_ / "odbc.ini";
    std::ofstream(file_).flush();
    if (const char* current = std::getenv("ODBCINI"))
        previous_ = current;
    setenv("ODBCINI", file_.c_str(), 1);
}

TempOdbcIni::~TempOdbcIni() {
    if (previous_)
        setenv("ODBCINI", previous_->c_str(), 1);
    else
        unsetenv("ODBCINI");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

} // namespace zv::odbc::testing
