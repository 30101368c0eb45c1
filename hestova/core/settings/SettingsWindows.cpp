/*
 * Registers four settings dialogs with the window opener by name: two through lambdas that pass
 * the owner and ignore the int argument, two through registerOwnedWindow.
 */
#include "SettingsWindows.h"

#include "TfmMsgSet.h"
#include "TfmReadIDCard.h"
#include "TfmSkn.h"
#include "TfmSys_vexo.h"
#include "WindowOpener.h"

namespace hestova {

void registerSettingsWindows() {
    registerWindow("TfmMsgSet", [](QWidget* owner, int) { return std::make_unique<TfmMsgSet>(owner); });
    registerOwnedWindow<TfmReadIDCard>("TfmReadIDCard");
    registerOwnedWindow<TfmSkn>("TfmSkn");
    registerWindow("TfmSys_vexo", [](QWidget* owner, int) { return std::make_unique<TfmSys_vexo>(owner); });
}

} // namespace hestova
