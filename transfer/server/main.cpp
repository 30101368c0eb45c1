// HVserver: one window until it is closed.
#include "TfmServer.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName("Zenvaro粮食");
    application.setApplicationDisplayName("Zenvaro粮食");
    hvserver::TfmServer fmServer;
    fmServer.show();
    return application.exec();
}
