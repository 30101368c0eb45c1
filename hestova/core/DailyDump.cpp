#include "DailyDump.h"

#include "ProgramFolder.h"
#include "TextForms.h"
#include "odbc/data_source.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace hestova {
namespace {

// The server, port, socket and database the login's connection reached.
QStringList dumpArguments(const QString& server, const QString& user) {
    const auto reached = zv::odbc::dataSourceReached("food", {{"SERVER", server.toStdString()}});
    const auto value = [&](std::string_view key) {
        return QString::fromStdString(zv::odbc::attributeValue(reached, key).value_or(""));
    };
    QStringList arguments{"--user=" + user, "--single-transaction"};
    for (const auto& [key, option] :
         {std::pair{"SERVER", "--host="}, {"PORT", "--port="}, {"SOCKET", "--socket="}})
        if (const QString given = value(key); !given.isEmpty())
            arguments << option + given;
    const QString database = value("DATABASE");
    arguments << (database.isEmpty() ? QString("buyfood") : database);
    return arguments;
}

} // namespace

QString startDailyDump(const QString& server, const QString& user, const QString& password) {
    const QString tool = programPath("mysql5qz/bin/mysqldump");
    if (!QFileInfo(tool).isExecutable())
        return {};
    setShortDateFormat("yyyyMMdd");

    const QString target = programPath("mysql5qz/bak/food" + QDate::currentDate().toString("yyyyMMdd"));
    if (QFileInfo::exists(target))
        return {};
    QDir().mkpath(QFileInfo(target).path());
    // The partial file is this start's claim on the day's dump: another start (a second program on
    // the same folder) finds it and leaves the dump to the first. One left by a crash a day ago is
    // taken over.
    const QString partial = target + ".part";
    const QFileInfo earlier(partial);
    if (earlier.exists() && earlier.lastModified() < QDateTime::currentDateTime().addDays(-1))
        QFile::remove(partial);
    {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return {};
    }

    // The dump runs detached, in a session of its own, so that it finishes after the program has
    // ended or its terminal was closed; the shell only renames the file once the tool succeeded. A
    // failed dump adds the time and the tool's error output to <target>.err beside the dumps (the
    // program keeps no log of its own). The paths and arguments reach it as positional parameters,
    // never as script text.
    static const QString script = QStringLiteral(
        "umask 077; part=$1; target=$2; shift 2; "
        "if error=$(\"$@\" 2>&1 >\"$part\"); then mv -f -- \"$part\" \"$target\"; else "
        "status=$?; "
        "printf '%s 数据库备份失败（退出码 %s）：\\n%s\\n' \"$(date '+%Y-%m-%d %H:%M:%S')\" \"$status\" "
        "\"$error\" >> \"$target.err\"; "
        "rm -f -- \"$part\"; fi");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", password);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram("/bin/sh");
    process.setArguments(QStringList{"-c", script, "sh", partial, target, tool} +
                         dumpArguments(server, user));
    if (!process.startDetached()) {
        QFile::remove(partial);
        return {};
    }
    return target;
}

} // namespace hestova
