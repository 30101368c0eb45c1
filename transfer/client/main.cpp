// HVclient: one window until it is closed.
#include "TfmClient.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName("Zenvaro粮食");
    application.setApplicationDisplayName("Zenvaro粮食");
    hvclient::TfmClient fmClient;
    fmClient.show();
    return application.exec();
}
