/*
 * Runs SQL files on an ODBC connection for tests. loadSqlFile splits a file into statements and
 * executes them one by one; loadSchema and loadDepotDatabase find their files under the schema
 * folder named by ZV_SOURCE_DIR and pass them through it. upgradeDatabase instead runs that
 * folder's load script as a child process against the test server's socket.
 */
#include "SchemaLoader.h"

#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace hestova::testing {

void loadSqlFile(zv::odbc::Connection& connection, const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::string statement;
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so CRLF files still end a statement on ';'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        // Only lines that begin (after blanks) with "--" are skipped, and so are blank lines; a
        // "--" after code stays in the statement.
        if (first == std::string::npos || line.compare(first, 2, "--") == 0)
            continue;
        statement += line;
        statement += '\n';
        const auto last = line.find_last_not_of(" \t");
        // A statement ends only when ';' is the line's last non-blank character, so "a; b" on one
        // line stays together.
        if (last != std::string::npos && line[last] == ';') {
            // The connection's character set is fixed by the driver (utf8mb4), which refuses SET NAMES.
            if (!statement.starts_with("SET NAMES"))
                connection.exec(statement);
            statement.clear();
        }
    }
    // Text left without a closing ';' still runs as a last statement, unless it is only
    // whitespace.
    if (statement.find_first_not_of(" \t\n") != std::string::npos)
        connection.exec(statement);
}

namespace {

std::filesystem::path schemaFolder() {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    if (!source)
        throw std::runtime_error("ZV_SOURCE_DIR is not set");
    return std::filesystem::path(source) / "hestova/schema";
}

} // namespace

void loadSchema(zv::odbc::Connection& connection, const std::vector<std::string>& files) {
    // Each name gets ".sql", and the files run in the given order: with the default, tables.sql,
    // then views.sql, then seed.sql.
    for (const std::string& name : files)
        loadSqlFile(connection, schemaFolder() / (name + ".sql"));
}

void loadDepotDatabase(zv::odbc::Connection& connection) {
    loadSqlFile(connection, schemaFolder() / "tests/depot_database.sql");
}

void upgradeDatabase(const zv::odbc::testing::TestDatabase& database, const QStringList& files) {
    QProcess load;
    load.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments{"--no-defaults",
                                QString::fromStdString("--socket=" + database.server().socket.string()),
                                "-uroot", QString::fromStdString(database.name())};
    load.start(QString::fromStdString((schemaFolder() / "load").string()), arguments + files);
    // The wait has no timeout. Because the channels are merged, the thrown message carries stdout
    // and stderr together.
    if (!load.waitForFinished(-1) || load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0)
        throw std::runtime_error("the upgrade failed: " + load.readAll().toStdString());
}

} // namespace hestova::testing
