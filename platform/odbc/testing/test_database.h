#pragma once

// Database fixtures for test programs registered with zv_add_test(... DATABASE).
//
//   zv::odbc::testing::TestDatabase db;            // drops and creates $ZV_TEST_DB (then $ZV_TEST_DB_2, ...)
//   zv::odbc::Connection c = db.connect();         // root over TCP 127.0.0.1:<port>
//   zv::odbc::testing::TempOdbcIni ini;            // user data sources go to a temp odbc.ini
//   db.writeDataSource("food");                    // "DSN=food" now reaches the test database

#include "odbc/connection.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zv::odbc::testing {

// The private test server (ZV_DB_DIR: socket <dir>/mysqld.sock, TCP port in <dir>/port, data in
// <dir>/data, root, no password).
struct TestServer {
    std::filesystem::path socket;
    std::filesystem::path dataDir;
    int port = 0;

    // Throws std::runtime_error when ZV_DB_DIR is not set (the test was not registered as DATABASE).
    static TestServer fromEnvironment();
    // Key/value pairs for a connection or a data source: Driver, SERVER, PORT, UID, PWD, DATABASE.
    std::vector<std::pair<std::string, std::string>> attributes(const std::string& database = {}) const;
    std::string connectionString(const std::string& database = {}) const;
};

// The test program's own database, named by ZV_TEST_DB (the second one in a program ZV_TEST_DB_2, and
// so on): dropped and created anew on construction, dropped on destruction.
class TestDatabase {
public:
    TestDatabase();
    // The database ZV_TEST_DB that another process made and still holds: neither made nor dropped here.
    struct Joined {};
    explicit TestDatabase(Joined);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return name_; }
    const TestServer& server() const { return server_; }
    std::string connectionString() const { return server_.connectionString(name_); }
    Connection connect() const { return Connection(connectionString()); }
    // Writes the user data source `dsn` (Driver, SERVER, PORT, DATABASE) pointing at this database,
    // for code that connects by "DSN=food;UID=root;PWD=". Use it under a TempOdbcIni.
    void writeDataSource(const std::string& dsn) const;

private:
    TestServer server_;
    std::string name_;
    bool owned_ = true;
};

// Points ODBCINI at an empty odbc.ini in a fresh temporary folder for its lifetime, so that user data
// sources written by the code under test never reach the real user's file.
class TempOdbcIni {
public:
    TempOdbcIni();
    ~TempOdbcIni();
    TempOdbcIni(const TempOdbcIni&) = delete;
    TempOdbcIni& operator=(const TempOdbcIni&) = delete;

    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path file_;
    std::optional<std::string> previous_;
};

// Points ODBCSYSINI at an empty folder of its own for its lifetime, so that a test writes system data
// sources without root. unixODBC reads ODBCSYSINI once, at its first use in the process: hold one for
// the whole test program (an object at namespace scope), made before any connection.
class TempSystemOdbcIni {
public:
    TempSystemOdbcIni();
    ~TempSystemOdbcIni();
    TempSystemOdbcIni(const TempSystemOdbcIni&) = delete;
    TempSystemOdbcIni& operator=(const TempSystemOdbcIni&) = delete;

    // Writes the system data source `dsn` with `values`, keeping its other values.
    void writeDataSource(const std::string& dsn,
                         const std::vector<std::pair<std::string, std::string>>& values) const;

private:
    std::filesystem::path dir_;
    std::optional<std::string> previous_;
};

} // namespace zv::odbc::testing
