// A report: a template loaded from a file, one bound dataset, named text objects filled by the
// program, and the outputs preview, print without a dialog and PDF.
#pragma once

#include "report/prepared_report.h"
#include "report/print_target.h"
#include "report/report_template.h"
#include "report/row_source.h"

#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace zv::report {

class Report {
public:
    // Forgets the template and the dataset.
    void clear();

    // Loads a template file. A file that does not exist leaves the report empty and gives false;
    // a file that cannot be read or is not a valid template throws ReportError (report empty).
    bool loadFromFile(const QString& path);
    bool isLoaded() const { return !template_.pages.empty(); }
    const QString& fileName() const { return fileName_; }
    const ReportTemplate& reportTemplate() const { return template_; }
    // Takes a template as if loaded from `fileName` (the designer's edits).
    void setTemplate(ReportTemplate report, const QString& fileName);

    // The report's one dataset, known to the template's field references as `name`.
    void bindDataset(const QString& name, std::shared_ptr<const RowSource> rows);
    const QString& datasetName() const { return datasetName_; }

    // The text object of that name, nullptr when the template has none.
    TextObject* findText(const QString& name);
    // Sets the object's text; false when the template has no such object.
    bool setText(const QString& name, const QString& text);

    // Lays the pages out with the dataset's rows; ReportError when no template is loaded.
    PreparedReport prepare() const;

    // Prints without the print dialog, by default to the process's print target (see print_target.h).
    // Returns the PDF file written or the printer used; ReportError when nothing could be printed.
    QString print(const PrintTarget& target = printTarget()) const;
    // Writes the report as a PDF file; on failure ReportError and no file.
    void exportPdf(const QString& path) const;
    // Shows the prepared report in a modal preview window (print, PDF export, zoom), run by `runModal`
    // (the program's modal runner) or else by QDialog::exec().
    void preview(QWidget* parent, const std::function<int(QDialog&)>& runModal = {}) const;

private:
    QString title() const;

    ReportTemplate template_;
    QString fileName_;
    QString datasetName_;
    std::shared_ptr<const RowSource> rows_;
};

} // namespace zv::report
