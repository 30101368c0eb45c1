#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::odbc {

// User data sources, written through unixODBC's installer API. They live in the user's odbc.ini, or
// in the file that the environment variable ODBCINI names; the system's in odbc.ini in the folder
// ODBCSYSINI names, or in /etc. Writing sets the values given and no other (a new user source does not
// copy the system's of its name). Failures throw odbc::Error with the installer's message.
void writeUserDataSource(std::string_view name,
                         const std::vector<std::pair<std::string, std::string>>& values);
// Points the user's data source `name` at `server`, as a program registers the server it connects to:
// SERVER, and Driver (the MariaDB driver) where neither the user's nor the system's source names one.
// The user's values alike with the system's (what an earlier version copied of it) are taken out, so
// that a change of the system's source is seen; the user's other values stay. Throws odbc::Error.
void registerDataSourceServer(std::string_view name, const std::string& server);
// The data source as the programs read it: each value from the user's source where it holds one, else
// from the system's (the driver manager would hide the system's whole behind a user source). One
// value, by a key in any case; or every key with its value, the user's first, empty when neither file
// has the source.
std::optional<std::string> readDataSource(std::string_view name, std::string_view key);
std::vector<std::pair<std::string, std::string>> readDataSource(std::string_view name);
// What a connection through the data source `name` reaches: the source as read above, `attributes`
// (UID, PWD, SERVER, ...) in place of its values of the same keys. Its socket reaches only a server
// named localhost (or none); another server is reached by its name, so the socket is left out.
std::vector<std::pair<std::string, std::string>>
dataSourceReached(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes);
// The attributes of a connection through the data source `name`: what it reaches, as above. Where no
// driver is named, "DSN=name" and `attributes`, for the driver manager to answer.
std::vector<std::pair<std::string, std::string>>
dataSourceConnection(std::string_view name,
                     const std::vector<std::pair<std::string, std::string>>& attributes);
// The value of `key`, in any case, among `values`.
std::optional<std::string> attributeValue(const std::vector<std::pair<std::string, std::string>>& values,
                                          std::string_view key);

// The MariaDB ODBC driver for a data source's Driver value: its registered name when odbcinst knows
// it ("MariaDB Unicode"), else the path of its library.
std::string mariaDbDriver();

} // namespace zv::odbc
