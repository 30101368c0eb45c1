/*
 * Registers the eighteen base-data windows with the window opener through registerOwnedWindow,
 * each class under a name string equal to its own class name.
 */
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

void registerBaseDataWindows() {
    // These strings are the windowClass values in EditorSpecs.cpp for the ten basic editors,
    // TfmBase_Corp, TfmSYS_Terminal and the two price editors, so renaming a window means changing
    // both.
    registerOwnedWindow<TfmBase_XT>("TfmBase_XT");
    registerOwnedWindow<TfmBase_DJ>("TfmBase_DJ");
    registerOwnedWindow<TfmBase_CMBZ>("TfmBase_CMBZ");
    registerOwnedWindow<TfmBase_RZ>("TfmBase_RZ");
    registerOwnedWindow<TfmBase_SF>("TfmBase_SF");
    registerOwnedWindow<TfmBase_SGXZ>("TfmBase_SGXZ");
    registerOwnedWindow<TfmBase_YLPM>("TfmBase_YLPM");
    registerOwnedWindow<TfmBase_YLLX>("TfmBase_YLLX");
    registerOwnedWindow<TfmBase_MDD>("TfmBase_MDD");
    registerOwnedWindow<TfmBase_Siji>("TfmBase_Siji");
    registerOwnedWindow<TfmBase_Corp>("TfmBase_Corp");
    registerOwnedWindow<TfmBase_Area>("TfmBase_Area");
    registerOwnedWindow<TfmSYS_Terminal>("TfmSYS_Terminal");
    registerOwnedWindow<TfmBase_SF_DJ>("TfmBase_SF_DJ");
    registerOwnedWindow<TfmBase_SFRZ_Danjia>("TfmBase_SFRZ_Danjia");
    registerOwnedWindow<TfmLog_SF_Danjia>("TfmLog_SF_Danjia");
    registerOwnedWindow<TfmLog_SFRZ_Danjia>("TfmLog_SFRZ_Danjia");
    registerOwnedWindow<TfmAccount_Group>("TfmAccount_Group");
}

} // namespace hestova
