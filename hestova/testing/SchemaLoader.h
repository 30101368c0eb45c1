#pragma once

#include "odbc/connection.h"
#include "odbc/testing/test_database.h"

#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace hestova::testing {

// Runs the statements of an SQL file (each ends with ";" at the end of a line; "--" lines are
// comments) on the connection.
void loadSqlFile(zv::odbc::Connection& connection, const std::filesystem::path& file);

// Loads the depot schema files ("tables", "views", "seed", "demo", ...) from the source tree.
void loadSchema(zv::odbc::Connection& connection,
                const std::vector<std::string>& files = {"tables", "views", "seed"});

// Fills the connection's (empty) database with a depot's own database, provisioned by the depot
// itself from the tables, columns and views the program expects (hestova/schema/tests/depot_database.sql:
// no keys of the project, rights in a table of the depot's own behind v_user_mod and v_actor_mod,
// users "11" depot123, "zhangjs" jiesuan9 (结算员), "lihy" huayan7 (化验员), "wangsb" sibang5 (司磅员)).
void loadDepotDatabase(zv::odbc::Connection& connection);

// Runs the project's upgrade (hestova/schema/load) on a database of the private test server, as
// provisioning does on a depot's existing buyfood, with the schema files given (all of the loader's
// default when none); throws with the loader's output when it fails.
void upgradeDatabase(const zv::odbc::testing::TestDatabase& database, const QStringList& files = {});

} // namespace hestova::testing
