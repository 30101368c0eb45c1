/*
 * Tests of startDailyDump, which starts a background database dump through an installed dump tool
 * into the program folder's mysql5qz/bak. Each test installs a shell script or the real
 * mariadb-dump as the tool, calls startDailyDump, waits for the dump and inspects today's dump
 * file or its ".err" and ".part" siblings. A start returns the dump path when it launches a dump.
 * It returns empty when no tool is installed, when today's dump exists, or when another start is
 * still dumping. A failed dump leaves only the ".err" file. The tests also check which date format
 * shortDateFormat reports after each start.
 */
#include "DailyDump.h"
#include "HestovaEnvironment.h"
#include "TextForms.h"
#include "odbc/data_source.h"
#include "odbc/testing/test_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The system's data sources of this program, made before its first connection.
const zv::odbc::testing::TempSystemOdbcIni systemDataSources;

class DailyDump : public ::testing::Test {
protected:
    hestova::testing::HestovaEnvironment env;
};

TEST_F(DailyDump, WithoutTheToolNothingHappens) {
    EXPECT_TRUE(hestova::startDailyDump("localhost", "root", "pw").isEmpty());
    EXPECT_EQ(hestova::shortDateFormat(), "yyyy-MM-dd");
}

TEST_F(DailyDump, DumpsOncePerDayWithThePasswordKeptOffTheCommandLine) {
    // The script prints its arguments and MYSQL_PWD. The password, with a quote in it, must reach
    // only the environment and never the argument line. The dump must not be readable by group or
    // others.
    env.installDumpTool("echo \"args: $*\"; echo \"password: $MYSQL_PWD\"");
    EXPECT_EQ(hestova::startDailyDump("localhost", "hestova", "s3cr'et"), env.todaysDump());
    EXPECT_EQ(hestova::shortDateFormat(), "yyyyMMdd");
    env.waitForDumps();
    QFile dump(env.todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains("password: s3cr'et"));
    EXPECT_FALSE(text.section('\n', 0, 0).contains("s3cr'et"));
    EXPECT_TRUE(text.contains("--user=hestova")); // the program's account
    EXPECT_TRUE(text.contains(QString::fromStdString(env.database.name())));
    EXPECT_EQ(QFileInfo(env.todaysDump()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);

    EXPECT_TRUE(
        hestova::startDailyDump("localhost", "hestova", "s3cr'et").isEmpty()); // the day's dump exists
}

// A program closed right after its login leaves the day's dump running to its end.
TEST_F(DailyDump, TheDumpOutlivesTheProgramThatStartedIt) {
    env.installDumpTool("sleep 0.3; echo complete");
    QProcess program;
    // DUMP_STARTER is a separate program that exits at once with status 0 and prints the dump
    // path. The dump's slower output must still arrive complete after that program has ended.
    program.start(DUMP_STARTER, {"localhost", "hestova", "pw"});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed(), env.todaysDump());
    env.waitForDumps();
    QFile dump(env.todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), "complete\n");
}

TEST_F(DailyDump, AFailedDumpLeavesNoDumpFile) {
    // A nonzero exit removes the partial output. The bak folder then holds only the ".err" file,
    // with no dump and no ".part" left over.
    env.installDumpTool("echo partial; exit 2");
    EXPECT_FALSE(hestova::startDailyDump("localhost", "root", "pw").isEmpty());
    env.waitForDumps();
    EXPECT_FALSE(QFileInfo::exists(env.todaysDump()));
    EXPECT_EQ(QDir(env.programFolder() + "/mysql5qz/bak").entryList(QDir::Files),
              QStringList{QFileInfo(env.todaysDump()).fileName() + ".err"});
}

// The real dump tool against the test server: what it says on failing stays beside the dumps, without
// the password.
TEST_F(DailyDump, AFailedDumpLeavesItsErrorBesideTheDumps) {
    // Two real failures are tried: an unknown database named through the user data source "food",
    // and a wrong password.
    env.installDumpTool("exec mariadb-dump --no-defaults \"$@\"");
    struct Case {
        const char* database;
        QString password;
        QString error;
    };
    const Case cases[] = {
        {"zv_no_such_database", "", "zv_no_such_database"},
        {env.database.name().c_str(), "n0t-the-pa55word", "Access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        zv::odbc::writeUserDataSource("food", {{"DATABASE", c.database}});
        // Both cases share today's path, so the previous ".err" is removed before each run.
        QFile::remove(env.todaysDump() + ".err");
        const QDateTime started = QDateTime::currentDateTime();
        EXPECT_EQ(hestova::startDailyDump("localhost", "root", c.password), env.todaysDump());
        env.waitForDumps();
        EXPECT_FALSE(QFileInfo::exists(env.todaysDump()));
        QFile log(env.todaysDump() + ".err");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
        // The error text must start with the date. Either date is accepted, in case the run
        // crosses midnight.
        EXPECT_TRUE(text.startsWith(started.toString("yyyy-MM-dd")) ||
                    text.startsWith(QDateTime::currentDateTime().toString("yyyy-MM-dd")))
            << text.toStdString();
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(text.contains(c.password));
        }
        EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    }
}

// A depot whose data source only the system's odbc.ini holds: the real dump tool dumps the database
// that source names, on its port.
TEST_F(DailyDump, DumpsTheDatabaseOfASystemDataSourceOnTheServerGiven) {
    // The empty user ini leaves only the system data source "food". The marker table proves that
    // the dump came from the database and port that this source names.
    env.installDumpTool("exec mariadb-dump --no-defaults \"$@\"");
    env.admin.exec("create table depot_marker (v int)");
    const zv::odbc::testing::TempOdbcIni noUserDataSources;
    systemDataSources.writeDataSource("food", {{"Driver", zv::odbc::mariaDbDriver()},
                                               {"SERVER", "127.0.0.1"},
                                               {"PORT", std::to_string(env.database.server().port)},
                                               {"DATABASE", env.database.name()}});
    EXPECT_EQ(hestova::startDailyDump("127.0.0.1", "root", ""), env.todaysDump());
    env.waitForDumps();
    QFile error(env.todaysDump() + ".err");
    EXPECT_FALSE(error.exists()) << (error.open(QIODevice::ReadOnly) ? error.readAll().toStdString() : "");
    QFile dump(env.todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains(QString("Host: 127.0.0.1    Database: %1").arg(env.database.name().c_str())))
        << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("CREATE TABLE `depot_marker`"));
}

TEST_F(DailyDump, TwoStartsOnOneDayRunOneDump) {
    // $$ prints the shell's process id. Exactly one begin and one end prove that only one dump
    // process ran.
    env.installDumpTool("echo \"begin $$\"; sleep 0.3; echo \"end $$\"");
    EXPECT_EQ(hestova::startDailyDump("localhost", "root", "pw"), env.todaysDump());
    EXPECT_TRUE(
        hestova::startDailyDump("localhost", "root", "pw").isEmpty()); // the first start is still dumping
    env.waitForDumps();
    QFile dump(env.todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_EQ(text.count("begin"), 1) << text.toStdString();
    EXPECT_EQ(text.count("end"), 1) << text.toStdString();
}

// A recent ".part" file counts as a dump in progress, so the start returns empty. Once the file is
// aged two days it is taken over, and the dump holds only the fresh output.
TEST_F(DailyDump, APartialFileFromACrashADayAgoIsTakenOver) {
    env.installDumpTool("echo fresh");
    QDir(env.programFolder()).mkpath("mysql5qz/bak");
    QFile partial(env.todaysDump() + ".part");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("half a dump\n");
    partial.close();
    EXPECT_TRUE(hestova::startDailyDump("localhost", "root", "pw")
                    .isEmpty()); // a recent one: another start is dumping

    ASSERT_TRUE(partial.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        partial.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    partial.close();
    EXPECT_EQ(hestova::startDailyDump("localhost", "root", "pw"), env.todaysDump());
    env.waitForDumps();
    QFile dump(env.todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), "fresh\n");
}

} // namespace
