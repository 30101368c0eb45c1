#include "DailyDump.h"
#include "HestovaEnvironment.h"
#include "TextForms.h"
#include "odbc/data_source.h"
#include "odbc/testing/test_database.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The system's data sources of this program, made before its first connection.
const zv::odbc::testing::TempSystemOdbcIni systemDataSources;

class DailyDump : public ::testing::Test {
protected:
    // A stand-in dump tool: prints its arguments and the password it was given.
    void installTool(const QString& body) {
        QDir(env.programFolder()).mkpath("mysql5qz/bin");
        QFile tool(env.programFolder() + "/mysql5qz/bin/mysqldump");
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString todaysDump() const {
        return env.programFolder() + "/mysql5qz/bak/food" + QDate::currentDate().toString("yyyyMMdd");
    }

    // Lets the dump process finish.
    void settle() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 &&
               !QDir(env.programFolder() + "/mysql5qz/bak").entryList({"*.part"}, QDir::Files).isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }

    hestova::testing::HestovaEnvironment env;
};

TEST_F(DailyDump, WithoutTheToolNothingHappens) {
    EXPECT_TRUE(hestova::startDailyDump("root", "pw").isEmpty());
    EXPECT_EQ(hestova::shortDateFormat(), "yyyy-MM-dd");
}

TEST_F(DailyDump, DumpsOncePerDayWithThePasswordKeptOffTheCommandLine) {
    installTool("echo \"args: $*\"; echo \"password: $MYSQL_PWD\"");
    EXPECT_EQ(hestova::startDailyDump("hestova", "s3cr'et"), todaysDump());
    EXPECT_EQ(hestova::shortDateFormat(), "yyyyMMdd");
    settle();
    QFile dump(todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains("password: s3cr'et"));
    EXPECT_FALSE(text.section('\n', 0, 0).contains("s3cr'et"));
    EXPECT_TRUE(text.contains("--user=hestova")); // the program's account
    EXPECT_TRUE(text.contains(QString::fromStdString(env.database.name())));
    EXPECT_EQ(QFileInfo(todaysDump()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    EXPECT_TRUE(hestova::startDailyDump("hestova", "s3cr'et").isEmpty()); // the day's dump exists
}

// A program closed right after its login leaves the day's dump running to its end.
TEST_F(DailyDump, TheDumpOutlivesTheProgramThatStartedIt) {
    installTool("sleep 0.3; echo complete");
    QProcess program;
    program.start(DUMP_STARTER, {"hestova", "pw"});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed(), todaysDump());
    settle();
    QFile dump(todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), "complete\n");
}

TEST_F(DailyDump, AFailedDumpLeavesNoDumpFile) {
    installTool("echo partial; exit 2");
    EXPECT_FALSE(hestova::startDailyDump("root", "pw").isEmpty());
    settle();
    EXPECT_FALSE(QFileInfo::exists(todaysDump()));
    EXPECT_EQ(QDir(env.programFolder() + "/mysql5qz/bak").entryList(QDir::Files),
              QStringList{QFileInfo(todaysDump()).fileName() + ".err"});
}

// The real dump tool against the test server: what it says on failing stays beside the dumps, without
// the password.
TEST_F(DailyDump, AFailedDumpLeavesItsErrorBesideTheDumps) {
    installTool("exec mariadb-dump --no-defaults \"$@\"");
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
        QFile::remove(todaysDump() + ".err");
        const QDateTime started = QDateTime::currentDateTime();
        EXPECT_EQ(hestova::startDailyDump("root", c.password), todaysDump());
        settle();
        EXPECT_FALSE(QFileInfo::exists(todaysDump()));
        QFile log(todaysDump() + ".err");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
        EXPECT_TRUE(text.startsWith(started.toString("yyyy-MM-dd")) ||
                    text.startsWith(QDateTime::currentDateTime().toString("yyyy-MM-dd")))
            << text.toStdString();
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(text.contains(c.password));
        }
        EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    }
}

// A depot whose data source only the system's odbc.ini holds: the real dump tool dumps the server and
// database that source names.
TEST_F(DailyDump, DumpsTheServerAndDatabaseOfASystemDataSource) {
    installTool("exec mariadb-dump --no-defaults \"$@\"");
    env.admin.exec("create table depot_marker (v int)");
    const zv::odbc::testing::TempOdbcIni noUserDataSources;
    systemDataSources.writeDataSource("food", {{"Driver", zv::odbc::mariaDbDriver()},
                                               {"SERVER", "127.0.0.1"},
                                               {"PORT", std::to_string(env.database.server().port)},
                                               {"DATABASE", env.database.name()}});
    EXPECT_EQ(hestova::startDailyDump("root", ""), todaysDump());
    settle();
    QFile error(todaysDump() + ".err");
    EXPECT_FALSE(error.exists()) << (error.open(QIODevice::ReadOnly) ? error.readAll().toStdString() : "");
    QFile dump(todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains(QString("Host: 127.0.0.1    Database: %1").arg(env.database.name().c_str())))
        << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("CREATE TABLE `depot_marker`"));
}

TEST_F(DailyDump, TwoStartsOnOneDayRunOneDump) {
    installTool("echo \"begin $$\"; sleep 0.3; echo \"end $$\"");
    EXPECT_EQ(hestova::startDailyDump("root", "pw"), todaysDump());
    EXPECT_TRUE(hestova::startDailyDump("root", "pw").isEmpty()); // the first start is still dumping
    settle();
    QFile dump(todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_EQ(text.count("begin"), 1) << text.toStdString();
    EXPECT_EQ(text.count("end"), 1) << text.toStdString();
}

TEST_F(DailyDump, APartialFileFromACrashADayAgoIsTakenOver) {
    installTool("echo fresh");
    QDir(env.programFolder()).mkpath("mysql5qz/bak");
    QFile partial(todaysDump() + ".part");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("half a dump\n");
    partial.close();
    EXPECT_TRUE(hestova::startDailyDump("root", "pw").isEmpty()); // a recent one: another start is dumping

    ASSERT_TRUE(partial.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        partial.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    partial.close();
    EXPECT_EQ(hestova::startDailyDump("root", "pw"), todaysDump());
    settle();
    QFile dump(todaysDump());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), "fresh\n");
}

} // namespace
