#include "ReportWindows.h"

#include "TfmDayReportCK.h"
#include "TfmDayReportRK.h"
#include "TfmDayReportWG.h"
#include "TfmReportInOut.h"
#include "TfmReportInOut_detail.h"
#include "WindowOpener.h"

namespace hestova {

void registerReportWindows() {
    registerWindow("TfmDayReportRK", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmDayReportRK>(owner);
    });
    registerWindow("TfmDayReportCK", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmDayReportCK>(owner);
    });
    registerWindow("TfmDayReportWG", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmDayReportWG>(owner);
    });
    registerWindow("TfmReportInOut", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmReportInOut>(owner);
    });
    registerWindow("TfmReportInOut_detail", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<reports::TfmReportInOut_detail>(owner);
    });
}

} // namespace hestova
