// A report laid out on pages: every object placed on its page with its final text.
#pragma once

#include "report/report_template.h"
#include "report/row_source.h"

#include <QStringList>
#include <vector>

namespace zv::report {

struct PreparedPage {
    QSizeF size;                       // mm
    std::vector<ReportObject> objects; // positions relative to the paper's corner, texts resolved
};

struct PreparedReport {
    std::vector<PreparedPage> pages;
    QStringList unresolved; // field references that named no bound dataset or column
};

// Lays the template out over the rows (none when rows is null) bound under datasetName.
PreparedReport layOut(const ReportTemplate& report, const QString& datasetName, const RowSource* rows);

// The text with its field references replaced by the values of `row`; unknown references are
// replaced by the empty text and listed in `unresolved`.
QString resolveFields(const QString& text, const QString& format, const QString& datasetName,
                      const RowSource* rows, int row, QStringList& unresolved);

} // namespace zv::report
