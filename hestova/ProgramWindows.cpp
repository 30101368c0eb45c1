/*
 * Registers the depot program's windows by calling each group's registration function in turn, one
 * for each group header included above, in alphabetical order of group name.
 */
#include "ProgramWindows.h"

#include "AuthWindows.h"
#include "BaseDataWindows.h"
#include "BrowserWindows.h"
#include "CoreWindows.h"
#include "ExchangeWindows.h"
#include "ReportWindows.h"
#include "SettingsWindows.h"
#include "WorkflowWindows.h"

namespace hestova {

void registerProgramWindows() {
    registerAuthWindows();
    registerBaseDataWindows();
    registerBrowserWindows();
    registerCoreWindows();
    registerExchangeWindows();
    registerReportWindows();
    registerSettingsWindows();
    registerWorkflowWindows();
}

} // namespace hestova
