// Where a print without the print dialog goes.
#pragma once

#include <QString>

namespace zv::report {

// pdfFolder non-empty: every such print is written there as a PDF file instead (sites without a
// printer, tests). Otherwise printerName, or the system's default printer when it is empty.
struct PrintTarget {
    QString printerName;
    QString pdfFolder;
};

// The target of the process; initially the PDF folder of the environment variable ZV_PRINT_PDF_DIR
// when it is set, else the default printer.
PrintTarget printTarget();
void setPrintTarget(PrintTarget target);

} // namespace zv::report
