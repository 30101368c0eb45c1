/*
 * Runs the Python helper scripts kept under platform/excel/tests on a workbook path plus extra
 * arguments, and returns what they print. Each public function picks one script. A script that
 * exits non-zero fails the current test with its standard error, but the run goes on with whatever
 * it printed. openpyxlDump parses that output as JSON, and dumpedSheet picks one sheet from it.
 */
#include "openpyxl.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace zv::excel::testing {
namespace {

QByteArray runScript(const QString& script, const QString& path, const QStringList& arguments = {}) {
    // The system's interpreter, where the Debian package is installed.
    const QString interpreter = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess python;
    // The script is found through ZV_SOURCE_DIR, so tests that use it need that variable set.
    python.start(
        interpreter,
        QStringList{qEnvironmentVariable("ZV_SOURCE_DIR") + "/platform/excel/tests/" + script, path} +
            arguments);
    python.waitForFinished(60000);
    const QByteArray errors = python.readAllStandardError();
    EXPECT_EQ(python.exitCode(), 0) << errors.toStdString();
    return python.readAllStandardOutput();
}

} // namespace

QJsonObject openpyxlDump(const QString& path) {
    // Output that isn't a JSON object, such as the nothing a failed script may print, parses to an
    // empty object.
    return QJsonDocument::fromJson(runScript("xlsx_dump.py", path)).object();
}

QJsonObject dumpedSheet(const QJsonObject& dump, const QString& name) {
    for (const auto& sheet : dump["sheets"].toArray())
        if (sheet.toObject()["name"].toString() == name)
            return sheet.toObject();
    return {};
}

void openpyxlEdit(const QString& path, const QStringList& edits) {
    runScript("xlsx_edit.py", path, edits);
}

void openpyxlMakeTemplate(const QString& path) {
    runScript("xlsx_make.py", path);
}

void addExcelMarkup(const QString& path) {
    runScript("xlsx_excel_markup.py", path);
}

void craftWorkbook(const QString& source, const QString& target, const QStringList& arguments) {
    runScript("xlsx_bombs.py", source, QStringList{target} + arguments);
}

} // namespace zv::excel::testing
