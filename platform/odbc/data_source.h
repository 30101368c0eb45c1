#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::odbc {

// User data sources, written through unixODBC's installer API. They live in the user's odbc.ini, or
// in the file that the environment variable ODBCINI names. Writing creates the source, from the
// system's source of that name where there is one, and keeps its other values. Failures throw
// odbc::Error with the installer's message.
void writeUserDataSource(std::string_view name,
                         const std::vector<std::pair<std::string, std::string>>& values);
// The data source as the driver manager finds it for "DSN=name": the user's when there is one, else
// the system's (odbc.ini in the folder ODBCSYSINI names, or in /etc). One value, by a key in any case;
// or every key with its value, in the file's order, empty when neither file has the source.
std::optional<std::string> readDataSource(std::string_view name, std::string_view key);
std::vector<std::pair<std::string, std::string>> readDataSource(std::string_view name);

// The MariaDB ODBC driver for a data source's Driver value: its registered name when odbcinst knows
// it ("MariaDB Unicode"), else the path of its library.
std::string mariaDbDriver();

} // namespace zv::odbc
