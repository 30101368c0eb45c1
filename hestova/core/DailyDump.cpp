#include "DailyDump.h"

#include "ProgramFolder.h"
#include "TDM.h"
#include "TextForms.h"
#include "odbc/data_source.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace hestova {
namespace {

QString dataSourceValue(const char* key) {
    const auto value = zv::odbc::readUserDataSource("food", key);
    return value ? QString::fromStdString(*value) : QString();
}

QStringList dumpArguments(const QString& user) {
    QStringList arguments{"--user=" + user, "--single-transaction"};
    const QString server = dataSourceValue("SERVER");
    const QString port = dataSourceValue("PORT");
    const QString socket = dataSourceValue("SOCKET");
    if (!server.isEmpty())
        arguments << "--host=" + server;
    if (!port.isEmpty())
        arguments << "--port=" + port;
    if (!socket.isEmpty() && isLocalServer(server))
        arguments << "--socket=" + socket;
    const QString database = dataSourceValue("DATABASE");
    arguments << (database.isEmpty() ? QString("buyfood") : database);
    return arguments;
}

} // namespace

QString startDailyDump(const QString& user, const QString& password) {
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

    auto* process = new QProcess(QCoreApplication::instance());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", password);
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(partial, QIODevice::Truncate);
    QObject::connect(process, &QProcess::finished, process,
                     [process, partial, target](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && code == 0)
                             QFile::rename(partial, target);
                         else
                             QFile::remove(partial);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, partial](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             QFile::remove(partial);
                             process->deleteLater();
                         }
                     });
    process->start(tool, dumpArguments(user));
    return target;
}

} // namespace hestova
