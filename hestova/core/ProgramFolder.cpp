/*
 * Finds the program's folder from HESTOVA_HOME, or else the executable's folder, builds paths
 * below it, and at start-up reads one key of qz/qz.ini so that an IniError becomes an error box
 * and false.
 */
#include "ProgramFolder.h"

#include "forms/dialogs.h"
#include "ini/ini_file.h"

#include <QCoreApplication>
#include <QDir>

namespace hestova {

QString programFolder() {
    const QString home = qEnvironmentVariable("HESTOVA_HOME");
    return home.isEmpty() ? QCoreApplication::applicationDirPath() : QDir(home).absolutePath();
}

QString programPath(const QString& relative) {
    return QDir(programFolder()).filePath(relative);
}

bool programIniReadable() {
    try {
        zv::IniFile(programPath("qz/qz.ini").toStdString()).readString("登录", "server", "");
        return true;
    } catch (const zv::IniError& error) {
        zv::forms::showErrorBox(nullptr, QString::fromUtf8(error.what()) + "\n程序将退出。");
        return false;
    }
}

} // namespace hestova
