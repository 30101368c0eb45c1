#include "ReportWindows.h"

#include "TfmReportInOut.h"
#include "TfmReportInOut_detail.h"
#include "WindowOpener.h"

namespace hestova {

void registerReportWindows() {
    registerWindow("TfmReportInOut", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmReportInOut>(owner);
    });
    registerWindow("TfmReportInOut_detail", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmReportInOut_detail>(owner);
    });
}

} // namespace hestova
