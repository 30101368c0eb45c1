/*
 * Shows one prepared report in a modal dialog: a toolbar sits above a QPrintPreviewWidget, and
 * that widget's paintRequested signal is answered by paintOn, which draws the stored pages with
 * the shared page painter. Printing from the toolbar reuses paintOn on a printer chosen in the
 * print dialog. PDF export goes back through the Report.
 */
#include "report/report_preview.h"

#include "report/report.h"
#include "report/report_error.h"
#include "report/report_painter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace zv::report {

ReportPreview::ReportPreview(const Report& report, PreparedReport prepared, const QString& title,
                             QWidget* parent)
    : QDialog(parent), report_(report), prepared_(std::move(prepared)), view_(new QPrintPreviewWidget(this)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("预览 - ") + title);
    auto* bar = new QToolBar(this);
    // The object names let these actions be found by name.
    bar->addAction(QStringLiteral("打印"), this, &ReportPreview::printClick)->setObjectName("actPrint");
    bar->addAction(QStringLiteral("导出PDF"), this, &ReportPreview::exportClick)->setObjectName("actExport");
    bar->addSeparator();
    // The lambdas call zoomIn and zoomOut with their default factor.
    bar->addAction(QStringLiteral("放大"), view_, [this] { view_->zoomIn(); });
    bar->addAction(QStringLiteral("缩小"), view_, [this] { view_->zoomOut(); });
    bar->addAction(QStringLiteral("整页"), view_, &QPrintPreviewWidget::fitInView);
    bar->addAction(QStringLiteral("页宽"), view_, &QPrintPreviewWidget::fitToWidth);
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::reject)->setObjectName("actClose");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(view_);
    // This must be connected before updatePreview, which requests the painting of the pages that
    // pageCount then reports.
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintOn);
    view_->setViewMode(QPrintPreviewWidget::AllPagesView);
    view_->updatePreview();
    resize(900, 760);
}

int ReportPreview::pageCount() const {
    return view_->pageCount();
}

void ReportPreview::paintOn(QPrinter* printer) {
    // Full-page mode puts the origin at the paper corner rather than at the printable area, which
    // is what the millimetre positions expect.
    printer->setFullPage(true);
    setUpFirstPage(prepared_, *printer);
    QPainter painter(printer);
    paintPages(prepared_, *printer, painter);
}

void ReportPreview::printClick() {
    // Prints the pages already prepared for the preview, on a printer chosen in the dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        paintOn(&printer);
}

void ReportPreview::exportClick() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("导出PDF"), {}, QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    try {
        report_.exportPdf(path);
    } catch (const ReportError& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(error.what()));
    }
}

} // namespace zv::report
