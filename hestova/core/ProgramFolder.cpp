#include "ProgramFolder.h"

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

} // namespace hestova
