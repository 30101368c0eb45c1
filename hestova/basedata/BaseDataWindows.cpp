#include "BaseDataWindows.h"

#include "PatternEditors.h"
#include "PriceEditors.h"
#include "PriceLogWindow.h"
#include "TfmAccount_Group.h"
#include "TfmBase_Area.h"
#include "TfmBase_Corp.h"
#include "TfmSYS_Terminal.h"
#include "WindowOpener.h"

namespace hestova {
namespace {

// The windows ask for their right level themselves, on show.
template <typename Window>
void add(const char* windowClass) {
    registerWindow(windowClass, [](QWidget* owner, int) { return std::make_unique<Window>(owner); });
}

} // namespace

void registerBaseDataWindows() {
    add<TfmBase_XT>("TfmBase_XT");
    add<TfmBase_DJ>("TfmBase_DJ");
    add<TfmBase_CMBZ>("TfmBase_CMBZ");
    add<TfmBase_RZ>("TfmBase_RZ");
    add<TfmBase_SF>("TfmBase_SF");
    add<TfmBase_SGXZ>("TfmBase_SGXZ");
    add<TfmBase_YLPM>("TfmBase_YLPM");
    add<TfmBase_YLLX>("TfmBase_YLLX");
    add<TfmBase_MDD>("TfmBase_MDD");
    add<TfmBase_Siji>("TfmBase_Siji");
    add<TfmBase_Corp>("TfmBase_Corp");
    add<TfmBase_Area>("TfmBase_Area");
    add<TfmSYS_Terminal>("TfmSYS_Terminal");
    add<TfmBase_SF_DJ>("TfmBase_SF_DJ");
    add<TfmBase_SFRZ_Danjia>("TfmBase_SFRZ_Danjia");
    add<TfmLog_SF_Danjia>("TfmLog_SF_Danjia");
    add<TfmLog_SFRZ_Danjia>("TfmLog_SFRZ_Danjia");
    add<TfmAccount_Group>("TfmAccount_Group");
}

} // namespace hestova
