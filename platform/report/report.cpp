/*
 * Holds a report's template, its file name and one bound row source, and turns them into output.
 * prepare lays the template out over the rows, and print, exportPdf and preview each start from
 * that layout. Printing goes either to a printer or, when the target names a PDF folder, to a new
 * PDF file there through exportPdf, which prepares the report again. Failures are thrown as
 * ReportError with a message for the user.
 */
#include "report/report.h"

#include "report/report_error.h"
#include "report/report_painter.h"
#include "report/report_preview.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace zv::report {
namespace {

[[noreturn]] void fail(const QString& message) {
    throw ReportError(message.toStdString());
}

// Why a file could not be opened or written, in the user's words (Qt's own text is English).
QString fileProblem(const QFileDevice& file) {
    switch (file.error()) {
    case QFileDevice::OpenError:
        // An open error is explained by whether the file exists: an existing file points to access
        // rights or use, a missing one to its folder.
        return QFileInfo::exists(file.fileName()) ? QStringLiteral("没有访问权限或文件正被使用")
                                                  : QStringLiteral("文件夹不存在");
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有访问权限");
    case QFileDevice::ReadError:
        return QStringLiteral("读取失败");
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return QStringLiteral("写入失败，磁盘可能已满");
    default:
        return QStringLiteral("文件操作失败");
    }
}

// A file name in the folder that no earlier print used.
QString freshPdfName(const QString& folder, const QString& title) {
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("无法创建打印文件夹：") + folder);
    // The stem joins the title and the current time down to milliseconds. If that file exists
    // anyway, _2, _3 and so on are added, so a stem S gives S.pdf, then S_2.pdf.
    const QString stem = title + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QStringLiteral("_%1.pdf").arg(n));
    return path;
}

QString printOnPrinter(const PreparedReport& prepared, const QString& printerName, const QString& title) {
    // A machine without any installed printer fails here with a message of its own.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        fail(QStringLiteral("没有安装打印机，无法打印"));
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    if (!printer.isValid())
        fail(QStringLiteral("打印机不可用：") + printer.printerName());
    // Full-page mode puts the painting origin at the paper's corner, which is where the prepared
    // positions are measured from.
    printer.setFullPage(true);
    printer.setDocName(title);
    setUpFirstPage(prepared, printer);
    QPainter painter;
    if (!painter.begin(&printer))
        fail(QStringLiteral("无法在打印机上打印：") + printer.printerName());
    paintPages(prepared, printer, painter);
    painter.end();
    // Returns the printer actually used, which is the default printer when no name was given.
    return printer.printerName();
}

} // namespace

void Report::clear() {
    template_ = {};
    fileName_.clear();
    datasetName_.clear();
    rows_.reset();
}

bool Report::loadFromFile(const QString& path) {
    template_ = {};
    // The file name is kept even when the file is missing, so prepare can name the absent
    // template. A missing file returns false, while a file that cannot be opened throws.
    fileName_ = path;
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取报表模板 %1：%2").arg(path, fileProblem(file)));
    template_ = parseTemplate(file.readAll(), path, QFileInfo(path).absolutePath());
    return true;
}

void Report::setTemplate(ReportTemplate report, const QString& fileName) {
    template_ = std::move(report);
    fileName_ = fileName;
}

void Report::bindDataset(const QString& name, std::shared_ptr<const RowSource> rows) {
    datasetName_ = name;
    rows_ = std::move(rows);
}

// Returns the first text object on any page whose name matches with letter case ignored; an empty
// name matches nothing.
TextObject* Report::findText(const QString& name) {
    if (name.isEmpty())
        return nullptr;
    for (PageTemplate& page : template_.pages) {
        for (Band& band : page.bands) {
            for (ReportObject& object : band.objects) {
                auto* text = std::get_if<TextObject>(&object);
                if (text && text->name.compare(name, Qt::CaseInsensitive) == 0)
                    return text;
            }
        }
    }
    return nullptr;
}

bool Report::setText(const QString& name, const QString& text) {
    TextObject* object = findText(name);
    if (object)
        object->text = text;
    return object != nullptr;
}

PreparedReport Report::prepare() const {
    if (!isLoaded()) {
        // When nothing is loaded, the message depends on whether a file name was ever set.
        fail(fileName_.isEmpty() ? QStringLiteral("没有载入报表模板")
                                 : QStringLiteral("报表模板不存在：") + fileName_);
    }
    return layOut(template_, datasetName_, rows_.get());
}

QString Report::print(const PrintTarget& target) const {
    const PreparedReport prepared = prepare();
    if (target.pdfFolder.isEmpty())
        return printOnPrinter(prepared, target.printerName, title());
    const QString path = freshPdfName(target.pdfFolder, title());
    exportPdf(path);
    return path;
}

void Report::exportPdf(const QString& path) const {
    const PreparedReport prepared = prepare();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves an existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("无法写入文件 %1：%2").arg(path, fileProblem(file)));
    {
        QPdfWriter writer(&file);
        writer.setTitle(title());
        writer.setCreator(QStringLiteral("Zenvaro"));
        setUpFirstPage(prepared, writer);
        QPainter painter;
        if (!painter.begin(&writer))
            fail(QStringLiteral("无法写入文件 ") + path);
        paintPages(prepared, writer, painter);
        painter.end();
    }
    if (!file.commit())
        fail(QStringLiteral("无法写入文件 %1：%2").arg(path, fileProblem(file)));
}

void Report::preview(QWidget* parent, const std::function<int(QDialog&)>& runModal) const {
    ReportPreview dialog(*this, prepare(), title(), parent);
    // A caller-supplied runModal replaces exec; the designer passes forms::showModal.
    if (runModal)
        runModal(dialog);
    else
        dialog.exec();
}

QString Report::title() const {
    // completeBaseName drops only the last suffix, so a.b.fr3 gives a.b; an empty file name gives
    // an empty title.
    return QFileInfo(fileName_).completeBaseName();
}

} // namespace zv::report
