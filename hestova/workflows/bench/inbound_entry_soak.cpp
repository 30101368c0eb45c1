// Soak of the inbound entry save under lost answers: N terminals (processes) enter distinct trucks
// in TfmLuRu through a proxy that drops a share of the connections at their COMMIT (half right after
// passing it on, half after the server's answer), now and then refuses new connections for 1-3 s and
// now and then cuts every connection, the server keeping the dropped and cut connections' sessions as
// after a network cut it does not notice, while the database server is stopped cleanly and killed a
// few times and started again;
// each clerk presses again as the window's message asks. At the end every truck must be stored once,
// and none told saved may be missing.
//
//   inbound_entry_soak                      # 10000 trucks, 8 terminals, 5 % of COMMITs dropped,
//                                           # cuts about every 20 s, the server stopped twice and
//                                           # killed twice
//   inbound_entry_soak --trucks 200         # a short run
//
// It starts its own MariaDB server (scripts/db-start in a temporary folder).
#include "SoakDepot.h"
#include "SoakOptions.h"
#include "SoakTerminal.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ZV_SOURCE_DIR", ZV_SOURCE_DIR, 0);
    // Qt's notes (the offscreen platform's) would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto options = hestova::soak::parseOptions(arguments);
    if (!options)
        return 2;
    if (options->terminal > 0)
        return hestova::soak::runTerminal(*options);
    return hestova::soak::runDepot(*options, QFileInfo(arguments.front()).absoluteFilePath());
}
