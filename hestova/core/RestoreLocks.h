// A table's restore runs alone on the whole server, from the question before it to its COMMIT, so that
// the next restore of the table sees its rows and its mark before it asks. The restore holds the
// server's named lock of each of its tables on a connection of its own: the restore's connection, opened
// anew for another attempt after a drop, would have let it go with its session. A session of the locks'
// connection lost with its link holds them until the server ends it (an idle session within its idle
// end); the program ends its own lost session first when it looks at a lock again. Who holds a table's
// lock is noted in restore_holder, so that whoever waits for it is told, and with it the mark of the
// restore's COMMIT: a restore whose answer was lost holds its table on until the session of that COMMIT
// has ended, so that the next restore sees what it did. Each table's transaction holds restore_mark
// whole, so restores run one at a time on the database: that table's lock is taken first, as the whole
// restore's, and goes with its last table.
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
    // Just before the table's COMMIT, whose session holds `mark` (a session mark) until its answer
    // comes: notes that mark, and throws, naming the table, when its lock may have been free since it
    // was taken (its session lost and ended by the server) or cannot be looked at, so that the restore
    // is rolled back.
    void checkHeld(const QString& caption, const QString& table, const std::string& mark);
    void release(const QString& table);

private:
    // Takes the table's lock if it is free now and no COMMIT of an earlier restore of it may still run.
    bool tryTake(const QString& caption, const QString& table);
    // Whether the table's lock is held here, taken again from this program's lost session.
    bool stillHeld(const QString& caption, const QString& table);
    // Who restores the table, for the clerk: "管理员甲（终端AA:BB:…，10:02开始）".
    QString holder(const QString& table);
    // For the clerk, when the session that holds the table's lock has idled past two keep-awake pings
    // (its program stopped): from where, and when the server ends it; "" otherwise.
    QString stalled(const QString& table);
    // The tables other restores hold now, for the clerk: "（入库凭证、等级）", or "".
    QString restoring();
    void releaseLock(const QString& table);

    zv::odbc::Connection connection_;
    QStringList held_;
};

// What a save of `table` (any, when empty) that waited in vain for rows is told when restores hold it
// now: which and who; "" when none does.
QString restoresUnderway(zv::odbc::Connection& connection, const QString& table);

} // namespace hestova
