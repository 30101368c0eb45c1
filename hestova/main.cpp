// The depot program's block: the long-lived objects in their order, then the message loop.
#include "PhotoViewers.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "TDM.h"
#include "TfmLogin.h"
#include "TfmMain.h"
#include "TfmServer.h"
#include "TfmWait.h"
#include "forms/saving_sign.h"
#include "forms/translations.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationDisplayName("Zenvaro粮食");
    application.setApplicationName("Zenvaro粮食");
    zv::forms::installChineseTranslations();
    zv::forms::showSavesWaiting();
    if (!hestova::programIniReadable())
        return 1;

    hestova::registerProgramWindows();

    TfmMain main;
    TfmLogin login(&main);
    TDM dataModule;
    TfmWait wait(&main);
    hestova::workflows::createPhotoViewers(&main);
    TfmServer server(&main);

    // Full size also where no window manager maximises it.
    main.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    wait.CreateInvoiceControl();
    wait.CreateElectronicInvoiceControls();
    main.showMaximized();
    return application.exec();
}
