// The preview window of a prepared report.
#pragma once

#include "report/prepared_report.h"

#include <QDialog>

class QPrinter;
class QPrintPreviewWidget;

namespace zv::report {

class Report;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(const Report& report, PreparedReport prepared, const QString& title, QWidget* parent);

    int pageCount() const;

public slots:
    void printClick();
    void exportClick();

private:
    void paintOn(QPrinter* printer);

    // Held by reference, not owned: the Report must outlive the dialog, because exportClick calls
    // it.
    const Report& report_;
    // The dialog's own pages, painted both by the preview and by printing.
    PreparedReport prepared_;
    QPrintPreviewWidget* view_;
};

} // namespace zv::report
