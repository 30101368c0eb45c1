/*
 * Makes each report window openable by name: registerReportWindows hands every window class to
 * registerOwnedWindow from the window opener, under a string equal to its class name. All the
 * reports, with their detail windows and the voucher-price log, go through this one function.
 */
#include "ReportWindows.h"

#include "TfmDayReportCK.h"
#include "TfmDayReportRK.h"
#include "TfmDayReportWG.h"
#include "TfmLog_PZ_Danjia.h"
#include "TfmOther_Report.h"
#include "TfmOther_Report_detail.h"
#include "TfmOut_ReportInOut.h"
#include "TfmOut_ReportInOut_detail.h"
#include "TfmReportInOut.h"
#include "TfmReportInOut_detail.h"
#include "TfmReport_Dist.h"
#include "WindowOpener.h"

namespace hestova {

void registerReportWindows() {
    using namespace reports;
    // The name given to each call is the class name itself, so a new report needs its header
    // included above and a line here under the same name.
    registerOwnedWindow<TfmDayReportRK>("TfmDayReportRK");
    registerOwnedWindow<TfmDayReportCK>("TfmDayReportCK");
    registerOwnedWindow<TfmDayReportWG>("TfmDayReportWG");
    registerOwnedWindow<TfmReportInOut>("TfmReportInOut");
    registerOwnedWindow<TfmReportInOut_detail>("TfmReportInOut_detail");
    registerOwnedWindow<TfmReport_Dist>("TfmReport_Dist");
    registerOwnedWindow<TfmOut_ReportInOut>("TfmOut_ReportInOut");
    registerOwnedWindow<TfmOut_ReportInOut_detail>("TfmOut_ReportInOut_detail");
    registerOwnedWindow<TfmOther_Report>("TfmOther_Report");
    registerOwnedWindow<TfmOther_Report_detail>("TfmOther_Report_detail");
    registerOwnedWindow<TfmLog_PZ_Danjia>("TfmLog_PZ_Danjia");
}

} // namespace hestova
