/*
 * Registers the data export, import and upload windows with the window opener under their class
 * names.
 */
#include "ExchangeWindows.h"

#include "TfmDataExport.h"
#include "TfmDataImport.h"
#include "TfmUpload.h"
#include "WindowOpener.h"

namespace hestova {

void registerExchangeWindows() {
    registerOwnedWindow<TfmDataExport>("TfmDataExport");
    registerOwnedWindow<TfmDataImport>("TfmDataImport");
    registerOwnedWindow<TfmUpload>("TfmUpload");
}

} // namespace hestova
