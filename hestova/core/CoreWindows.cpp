/*
 * Registers two windows with the opener by name. TfmComSet is built from fmWait's QzIni() and has
 * its two help requests connected to fmWait's help slots; TfmVersion goes through
 * registerOwnedWindow.
 */
#include "CoreWindows.h"

#include "TfmComSet.h"
#include "TfmVersion.h"
#include "TfmWait.h"
#include "WindowOpener.h"

namespace hestova {

void registerCoreWindows() {
    registerWindow("TfmComSet", [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        auto window = std::make_unique<TfmComSet>(fmWait->QzIni(), owner);
        QObject::connect(window.get(), &TfmComSet::chmHelpRequested, fmWait, &TfmWait::ShowChmHelp);
        QObject::connect(window.get(), &TfmComSet::videoHelpRequested, fmWait, &TfmWait::ShowVideoHelp);
        return window;
    });
    registerOwnedWindow<TfmVersion>("TfmVersion");
}

} // namespace hestova
