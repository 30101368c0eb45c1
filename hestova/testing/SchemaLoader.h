#pragma once

#include "odbc/connection.h"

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

} // namespace hestova::testing
