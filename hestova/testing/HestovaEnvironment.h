#pragma once

#include "odbc/connection.h"
#include "odbc/testing/test_database.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

class TDM;
class TfmLogin;
class TfmMain;
class TfmServer;
class TfmWait;

namespace hestova::testing {

// A depot program ready to start in a test: the test program's own database with the schema
// and seed rows, a temporary program folder (HESTOVA_HOME) with qz/qz.ini pointing at it, the data
// source "food" provisioned in a private odbc.ini, and the long-lived objects of the program block.
class HestovaEnvironment {
public:
    enum class Schema {
        Project, // the schema of hestova/schema
        Depot,   // a depot's own database, as the depot provisioned it
                 // (hestova/schema/tests/depot_database.sql), after the upgrade
    };

    explicit HestovaEnvironment(Schema schema = Schema::Project);
    // A further terminal, in a process of its own, on the database that another process's environment
    // made (ZV_TEST_DB) and still holds: its own program folder and data source, the schema as it is.
    struct JoinedDatabase {};
    explicit HestovaEnvironment(JoinedDatabase);
    ~HestovaEnvironment();

    QString programFolder() const { return home_.path(); }
    void writeIni(const QString& section, const QString& key, const QString& value);
    QString readIni(const QString& section, const QString& key) const;

    // The base data of a depot buying corn (议价) that the entry windows look up: variety, nature, type,
    // moisture and test-weight lists, 大货车 and 拖拉机, forms, grades, the moisture price, and pricing by
    // moisture (parameter 1025).
    void addCornBaseData();

    // A user with the given plain password and roles (role names, each created when missing with
    // the role name as its description unless given as "name:description").
    void addUser(const QString& login, const QString& name, const QString& password,
                 const QStringList& roles);

    // Vouchers print at once as PDF files into the folder "spool", from the shipped templates.
    void printIntoPdfFolder();
    // The text of the one PDF printed since the folder was emptied, or how many there were instead.
    std::string printedText() const;
    void clearPrinted();

    // The card on the simulated ID-card reader: lines of the card file ("姓名=张三\n公民身份号码=...");
    // an empty text takes the card off the reader.
    void putIdCard(const QString& cardLines);

    // The dump tool mysql5qz/bin/mysqldump of the program folder: a shell script of `body`.
    void installDumpTool(const QString& body);
    // The day's dump file (mysql5qz/bak/food<yyyymmdd>).
    QString todaysDump() const;
    // Waits, bounded, until no dump is running (no partial file is left beside the dumps).
    void waitForDumps() const;

    // Connects the data module as the login does, without logging a user in.
    void connect();

    // Logs in through the login dialog's own handler; true when a user is logged in afterwards.
    bool login(const QString& user, const QString& password);

    zv::odbc::testing::TestDatabase database;
    zv::odbc::Connection admin; // a second connection for the test's own checks

    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmLogin> loginDialog;
    std::unique_ptr<TDM> dataModule;
    std::unique_ptr<TfmWait> wait;
    std::unique_ptr<TfmServer> serverDialog;

private:
    void prepareProgram();

    QTemporaryDir home_;
    zv::odbc::testing::TempOdbcIni odbcIni_;
};

} // namespace hestova::testing
