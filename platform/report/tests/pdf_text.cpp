/*
 * Runs the poppler command-line tools on a PDF and returns their standard output as UTF-8 text.
 */
#include "pdf_text.h"

#include <QProcess>
#include <stdexcept>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A run that isn't finished within 20 seconds, or that exits nonzero, throws with the tool's
    // error output.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        throw std::runtime_error((program + " failed: " + process.readAllStandardError()).toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString pdfText(const QString& path) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QString pdfInfo(const QString& path) {
    return run(QStringLiteral("pdfinfo"), {path});
}
