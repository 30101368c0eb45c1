/*
 * Tests that user data sources written to a temporary odbc.ini can be read back, by key or whole,
 * and used to connect by DSN. It also checks that registering a server over a source the system
 * file holds writes only the server to the user's file, and that the test database fixture drops
 * its schema and never reuses a name. Each test makes its own TestDatabase and/or TempOdbcIni,
 * while the file-scope system odbc.ini is shared by all tests.
 */
#include "odbc/connection.h"
#include "odbc/data_source.h"
#include "odbc/error.h"
#include "odbc/testing/test_database.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zv::odbc {
namespace {

// The system's data sources of this program, made before its first connection.
const testing::TempSystemOdbcIni systemDataSources;

TEST(UserDataSource, WrittenThenUsedToConnect) {
    testing::TestDatabase db;
    testing::TempOdbcIni ini;
    // An empty table made before the source exists: the count of 0 at the end shows the connection
    // reached this very database.
    Connection(db.connectionString()).exec("create table marker (v varchar(10))");

    writeUserDataSource("food", {{"Driver", mariaDbDriver()},
                                 {"SERVER", "127.0.0.1"},
                                 {"PORT", std::to_string(db.server().port)},
                                 {"DATABASE", db.name()}});
    // Rewriting one value keeps the others.
    writeUserDataSource("food", {{"SERVER", "127.0.0.1"}});

    // Reads the raw user file, which is also printed on failure, to check that the source was
    // written under its own section header.
    std::stringstream file;
    file << std::ifstream(ini.path()).rdbuf();
    EXPECT_NE(file.str().find("[food]"), std::string::npos) << file.str();
    EXPECT_EQ(readDataSource("food", "SERVER"), "127.0.0.1");
    EXPECT_EQ(readDataSource("food", "PORT"), std::to_string(db.server().port));
    // A key written in neither call reads as absent rather than as an empty value.
    EXPECT_FALSE(readDataSource("food", "SOCKET"));
    const std::vector<std::pair<std::string, std::string>> all{{"Driver", mariaDbDriver()},
                                                               {"SERVER", "127.0.0.1"},
                                                               {"PORT", std::to_string(db.server().port)},
                                                               {"DATABASE", db.name()}};
    // The whole source comes back in first-written order: rewriting SERVER neither moves nor
    // duplicates it.
    EXPECT_EQ(readDataSource("food"), all);
    // An unknown source gives an empty list rather than throwing.
    EXPECT_TRUE(readDataSource("nowhere").empty());

    Connection c(connectionString({{"DSN", "food"}, {"UID", "root"}, {"PWD", ""}}));
    EXPECT_EQ(c.queryText("select database()"), db.name());
    EXPECT_EQ(c.queryText("select count(*) from marker"), "0");
}

// A server registered where the system holds the source: the user's file gets the server alone, none
// of the system's values (its password above all); a connection through the source has the user's
// server with the system's other values, and the system's socket only for localhost.
TEST(UserDataSource, ARegisteredServerTakesTheSystemsOtherValuesWithoutCopyingThem) {
    testing::TestDatabase db;
    const testing::TempOdbcIni ini;
    // The system's server name cannot resolve, and its socket path does not exist, so a connection
    // can only succeed through the user's server.
    systemDataSources.writeDataSource("food", {{"Driver", mariaDbDriver()},
                                               {"SERVER", "db.depot.invalid"},
                                               {"PORT", std::to_string(db.server().port)},
                                               {"DATABASE", db.name()},
                                               {"SOCKET", "/nonexistent/mysqld.sock"},
                                               {"PWD", "system-secret"}});
    registerDataSourceServer("food", "127.0.0.1");
    std::stringstream file;
    file << std::ifstream(ini.path()).rdbuf();
    // The system's password must not appear in the user's file.
    EXPECT_EQ(file.str().find("system-secret"), std::string::npos) << file.str();
    EXPECT_EQ(readDataSource("food", "SERVER"), "127.0.0.1");
    // PORT was never written to the user's file, so this value is the system's.
    EXPECT_EQ(readDataSource("food", "PORT"), std::to_string(db.server().port));

    Connection c(connectionString(dataSourceConnection("food", {{"UID", "root"}, {"PWD", ""}})));
    EXPECT_EQ(c.queryText("select database()"), db.name());
    // The user's own values stay; those alike with the system's, as an earlier version copied them, go.
    writeUserDataSource(
        "food",
        {{"DATABASE", db.name()}, {"PORT", std::to_string(db.server().port)}, {"Description", "own"}});
    // The system's PORT now differs from the user's own, so the user's PORT is kept, while
    // DATABASE, still alike, is removed from the user's file.
    systemDataSources.writeDataSource("food", {{"PORT", "1"}});
    // With localhost as the server, the connection takes the system's socket.
    registerDataSourceServer("food", "localhost");
    file.str("");
    file << std::ifstream(ini.path()).rdbuf();
    EXPECT_EQ(file.str().find("DATABASE"), std::string::npos) << file.str();
    EXPECT_EQ(readDataSource("food", "Description"), "own");
    EXPECT_EQ(readDataSource("food", "PORT"), std::to_string(db.server().port));
    EXPECT_EQ(readDataSource("food", "DATABASE"), db.name());
    EXPECT_THROW(Connection(connectionString(dataSourceConnection("food", {{"UID", "root"}, {"PWD", ""}}))),
                 Error); // by the system's socket, which is not there
}

// The fixture writes its own attributes under the given name into the temporary user file.
TEST(UserDataSource, TestDatabaseRegistersItself) {
    testing::TestDatabase db;
    testing::TempOdbcIni ini;
    db.writeDataSource("foodServer");
    Connection c(connectionString({{"DSN", "foodServer"}, {"UID", "root"}, {"PWD", ""}}));
    EXPECT_EQ(c.queryText("select database()"), db.name());
}

// The temporary user file is empty and the system file holds no such source, so opening throws.
TEST(UserDataSource, UnknownSourceFailsToConnect) {
    testing::TempOdbcIni ini;
    EXPECT_THROW(Connection(connectionString({{"DSN", "nowhere"}})), Error);
}

TEST(TestDatabaseFixture, DropsDespiteLeftoverTriggerBackupsAndNeverReusesAName) {
    std::string first;
    {
        testing::TestDatabase db;
        first = db.name();
        // Stray files in the schema's directory on disk; the fixture's teardown must still remove
        // the schema, as checked below through information_schema.
        std::ofstream(db.server().dataDir / db.name() / "t.TRG-") << "left behind";
        std::ofstream(db.server().dataDir / db.name() / "x.TRN-") << "left behind";
    }
    testing::TestDatabase next;
    // A different name even though the first schema was dropped.
    EXPECT_NE(next.name(), first);
    Connection admin(next.server().connectionString());
    EXPECT_EQ(
        admin.queryText("select count(*) from information_schema.schemata where schema_name=?", {first}),
        "0");
}

} // namespace
} // namespace zv::odbc
