/*
 * Builds the shared test site: root connections to two branch databases and a centre, their
 * schemas loaded, the qz1 account on the centre, and the "show create table" text of every
 * voucher-related table, which reset() uses to restore them. Each program gets a ProgramFolder of
 * its own, and activate() must run before any call into that program, because ODBCINI is one
 * variable for the whole test process. client() and server() write the data sources and config.ini
 * a program reads, then create and show its window. upload, download and process press its
 * buttons, while addVoucher, vouchers and count are the SQL helpers the tests use to set up and
 * check rows.
 */
#include "TransferSite.h"

#include "SchemaLoader.h"
#include "crypto/string_cipher.h"
#include "ini/ini_file.h"
#include "odbc/data_source.h"
#include "text/gbk.h"

#include <QRegularExpression>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace transfer::testing {

using zv::odbc::Connection;
using zv::odbc::Value;

// The final 1 overwrites any earlier value, so the program activated last is the one whose
// odbc.ini the next connection reads, even with two programs alive in one test.
void ProgramFolder::activate() const {
    ::setenv("ODBCINI", odbcIni().c_str(), 1);
    // unixODBC keeps what it read of odbc.ini for a while whatever ODBCINI says; a write forgets it.
    zv::odbc::writeUserDataSource("food", {{"Description", "test"}});
}

void ProgramFolder::writeConfig(const std::string& section, const std::string& key,
                                const std::string& value) const {
    zv::IniFile(path() / "config.ini").writeString(section, key, value);
}

QStringList ProgramFolder::logLines() const {
    // Read in binary mode so the CR LF pairs reach the split intact. A missing log.txt gives no
    // bytes, the split gives one empty piece, and that piece is dropped, so the result is an empty
    // list.
    std::ifstream in(path() / "log.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QStringList lines = QString::fromStdString(zv::gbkToUtf8(bytes.str())).split("\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains('\n')) << "a line ends without CR: " << line.toStdString();
    return lines;
}

// The two ASSERTs come first so that the cell loop never indexes past either result; a failing
// ASSERT returns from this function only. Each cell is then an EXPECT, so every differing value is
// reported, not just the first.
void expectSameRows(const zv::odbc::ResultSet& actual, const zv::odbc::ResultSet& expected,
                    const std::string& what) {
    ASSERT_EQ(actual.rows.size(), expected.rows.size()) << what;
    ASSERT_EQ(columnList(actual.columns), columnList(expected.columns)) << what;
    for (std::size_t r = 0; r < actual.rows.size(); ++r)
        for (std::size_t c = 0; c < actual.columns.size(); ++c)
            EXPECT_EQ(actual.rows[r][c], expected.rows[r][c])
                << what << ": row " << r << ", " << actual.columns[c].name;
}

QStringList withoutTimes(const QStringList& lines) {
    // Static so it is compiled once. Anchored at the start, so "2026-03-01 08:00:00 入库 …" becomes
    // "<t> 入库 …" and a stamp elsewhere in the line is left alone.
    static const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    QStringList out;
    // Taken by value because replace changes the string it is called on.
    for (QString line : lines)
        out << line.replace(stamp, "<t>");
    return out;
}

// Members are built in declaration order (the three databases, then a, c, b), so each connect()
// runs on an already constructed TestDatabase. Only the centre gets the "server" schema.
TransferSite::TransferSite() : a(branchA.connect()), c(centre.connect()), b(branchB.connect()) {
    for (Connection* branch : {&a, &b})
        hestova::testing::loadSchema(*branch, {"tables", "views"});
    hestova::testing::loadSchema(c, {"tables", "views", "server"});
    // The create does nothing when the user already exists, so the alter that follows is what sets
    // the current password on a user left over from another run.
    c.exec(std::string("create user if not exists 'qz1'@'%' identified by '") + qz1Password + "'");
    c.exec(std::string("alter user 'qz1'@'%' identified by '") + qz1Password + "'");
    // ZV_SOURCE_DIR must be set to the source tree, since account.sql is read from there.
    hestova::testing::loadSqlFile(c, std::filesystem::path(std::getenv("ZV_SOURCE_DIR")) /
                                         "transfer/schema/account.sql");

    auto remember = [this](Connection& db, const std::string& name) {
        // Column 1 of "show create table" is the statement that recreates the table as it is now.
        const auto definition = db.query("show create table `" + name + "`").rows.at(0).at(1).toText();
        tables_.push_back({&db, name, definition});
    };
    // Each kind's live table is recorded on all three databases; its upload, upload log and
    // archive tables are recorded on the centre only.
    for (const auto& kind : transfer::voucherKinds) {
        for (Connection* db : {&a, &c, &b})
            remember(*db, kind.table);
        remember(c, kind.uploadTable);
        remember(c, std::string(kind.table) + "_upload_log");
        remember(c, std::string(kind.table) + "_archive");
    }
    remember(c, "remoteUser");
}

TransferSite& TransferSite::shared() {
    // A function-local static: built on the first call, then reused by every later test in the
    // same program.
    static TransferSite site;
    return site;
}

void TransferSite::reset() {
    // Tests add triggers such as settle_meanwhile; dropping every trigger in the current schema
    // keeps one test's trigger out of the next.
    for (Connection* db : {&a, &c, &b}) {
        for (const auto& row : db->query("select trigger_name from information_schema.triggers where "
                                         "trigger_schema = database()")
                                   .rows)
            db->exec("drop trigger `" + row[0].toText() + "`");
    }
    // An unchanged table is only emptied. A table whose definition changed (a test added a
    // constraint or altered a column) is dropped and recreated from the recorded text.
    for (const auto& table : tables_) {
        const auto now = table.db->query("show create table `" + table.name + "`").rows.at(0).at(1).toText();
        auto strip = [](std::string ddl) {
            // The counter is stripped from both texts because "delete from" does not reset it, so
            // a changed counter alone must not force a recreate. For "… ENGINE=InnoDB
            // AUTO_INCREMENT=5 DEFAULT …", the erase runs from the space before AUTO_INCREMENT to
            // the space after "5". When it is the last token, the second find gives npos and the
            // erase goes to the end.
            const auto counter = ddl.find(" AUTO_INCREMENT=");
            if (counter != std::string::npos)
                ddl.erase(counter, ddl.find(' ', counter + 1) - counter);
            return ddl;
        };
        if (strip(now) == strip(table.definition)) {
            table.db->exec("delete from `" + table.name + "`");
        } else {
            table.db->exec("drop table `" + table.name + "`");
            table.db->exec(table.definition);
        }
    }
    // remoteUser was emptied or recreated above, so the two branch accounts are put back, both
    // with the same password.
    c.exec("insert into remoteUser (user, passwd) values ('A', ?), ('B', ?)",
           {branchPassword, branchPassword});
}

TransferSite::~TransferSite() = default;

Program<hvclient::TfmClient> TransferSite::client(const zv::odbc::testing::TestDatabase& branch,
                                                  const std::string& account) {
    Program<hvclient::TfmClient> program;
    const auto& folder = *program.folder;
    // Activated first, so that the two writeDataSource calls go into this program's odbc.ini.
    folder.activate();
    branch.writeDataSource("food");
    centre.writeDataSource("foodServer");
    folder.writeConfig("Server", "server", "127.0.0.1");
    folder.writeConfig("Server", "passwd", zv::encryptString(qz1Password, "korvatum7!3"));
    folder.writeConfig("Server", "u", account);
    folder.writeConfig("Server", "pass", zv::encryptString(branchPassword, "korvatum7!3"));
    folder.writeConfig("Local", "passwd", "");
    // The window is created only after config.ini is complete, and with this folder's path.
    program.window = std::make_unique<hvclient::TfmClient>(folder.path());
    program.window->show();
    return program;
}

Program<hvserver::TfmServer> TransferSite::server() {
    Program<hvserver::TfmServer> program;
    const auto& folder = *program.folder;
    folder.activate();
    // Unlike a client, the server's "food" is the centre, and it has no "foodServer".
    centre.writeDataSource("food");
    folder.writeConfig("Server", "passwd", "");
    program.window = std::make_unique<hvserver::TfmServer>(folder.path());
    program.window->show();
    return program;
}

void TransferSite::upload(Program<hvclient::TfmClient>& client) {
    // Activated again because another program may have taken ODBCINI since this one was created;
    // the same holds for download and process.
    client.folder->activate();
    client->cxButton1->click();
}

void TransferSite::download(Program<hvclient::TfmClient>& client) {
    client.folder->activate();
    client->bbnDown->click();
}

void TransferSite::process(Program<hvserver::TfmServer>& server) {
    server.folder->activate();
    server->cxButton1->click();
}

void TransferSite::addVoucher(Connection& db, const std::string& table, const std::string& branch, int number,
                              const std::map<std::string, Value>& columns) {
    // Column names are spliced into the SQL as given, so keys must be column names as written;
    // only the values are bound as parameters.
    std::string names = "分厂,凭证号";
    std::string marks = "?,?";
    zv::odbc::Params params{branch, number};
    for (const auto& [name, value] : columns) {
        names += "," + name;
        marks += ",?";
        params.push_back(value);
    }
    db.exec("insert into " + table + " (" + names + ") values (" + marks + ")", params);
}

zv::odbc::ResultSet TransferSite::vouchers(Connection& db, const std::string& table) {
    // Reads the insert view of the table, ordered as vouchers() promises.
    return db.query("select * from v_" + table + "_add order by 分厂, 凭证号");
}

std::int64_t TransferSite::count(Connection& db, const std::string& sql, const zv::odbc::Params& params) {
    // The query must give a value that converts to an integer.
    return db.queryValue(sql, params)->toInteger().value();
}

} // namespace transfer::testing
