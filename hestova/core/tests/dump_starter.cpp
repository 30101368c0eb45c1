// Starts the day's dump as the login does and ends at once, as a program closed right after login.
//   daily-dump-starter <server> <user> <password>
#include "DailyDump.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    const QString target = hestova::startDailyDump(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::puts(target.toLocal8Bit().constData());
    return 0;
}
