/*
 * Registers each voucher browser's type under its window class name with the window opener, so
 * that the class name can open it.
 */
#include "BrowserWindows.h"

#include "TfmOther_PZ1.h"
#include "TfmOut_PZ1.h"
#include "TfmPZ1.h"
#include "WindowOpener.h"

namespace hestova {

void registerBrowserWindows() {
    registerOwnedWindow<workflows::TfmPZ1>("TfmPZ1");
    registerOwnedWindow<workflows::TfmOut_PZ1>("TfmOut_PZ1");
    registerOwnedWindow<workflows::TfmOther_PZ1>("TfmOther_PZ1");
}

} // namespace hestova
