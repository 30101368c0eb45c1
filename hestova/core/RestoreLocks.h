// A table's restore runs alone on the whole server, from the question before it to its COMMIT, so that
// the next restore of the table sees its rows and its mark before it asks. The restore holds the
// server's named lock of each of its tables on a connection of its own: the restore's connection, opened
// anew for another attempt after a drop, would have let it go with its session. A session of the locks'
// connection lost with its link holds them until the server ends it (an idle session within its idle
// end); the program ends its own lost session first when it looks at a lock again. Who holds a table's
// lock is noted in restore_holder, so that whoever waits for it is told.
#pragma once

#include "odbc/connection.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QWidget;

namespace hestova {

class RestoreLocks {
public:
    RestoreLocks();
    ~RestoreLocks();
    RestoreLocks(const RestoreLocks&) = delete;
    RestoreLocks& operator=(const RestoreLocks&) = delete;

    // Takes the locks of these tables (caption, table) in the order of their names. A table another
    // restore holds is waited for in a window that names who restores it, painted while it waits; false
    // when the clerk cancels there (nothing held then).
    bool take(const std::vector<std::pair<QString, QString>>& tables, QWidget* owner);
    // Just before the table's COMMIT: throws, naming the table, when its lock may have been free since
    // it was taken (its session lost and ended by the server), so that the restore is rolled back.
    void checkHeld(const QString& caption, const QString& table);
    void release(const QString& table);

private:
    // Takes the table's lock if it is free now.
    bool tryTake(const QString& table);
    // Who restores the table, for the clerk: "管理员甲（终端AA:BB:…，10:02开始）".
    QString holder(const QString& table);

    zv::odbc::Connection connection_;
    QStringList held_;
};

// What a save that waited in vain for rows is told when restores hold tables now: which and who;
// "" when none does.
QString restoresUnderway(zv::odbc::Connection& connection);

} // namespace hestova
