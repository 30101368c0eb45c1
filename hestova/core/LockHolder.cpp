/*
 * Asks the server's process list which sleeping session holds a named lock.
 */
#include "LockHolder.h"

#include "TextForms.h"

#include <chrono>

namespace hestova {

std::optional<LockHolder> idleLockHolder(zv::odbc::Connection& connection, const std::string& lock,
                                         const zv::odbc::Params& params) {
    const zv::odbc::SessionLiveness liveness = zv::odbc::Connection::liveness();
    // Twice the keep-awake interval in whole seconds, plus one: with a 30-second keep-awake, a
    // session idle for 61 seconds or more counts as stopped.
    const qint64 stoppedAfter =
        std::chrono::duration_cast<std::chrono::seconds>(2 * liveness.keepAwake).count() + 1;
    // The query's first two placeholders come first, in order; the caller's parameters, which fill
    // the `?` in `lock`, follow them.
    zv::odbc::Params all{static_cast<qint64>(liveness.serverIdleEnd.count()), stoppedAfter};
    all.insert(all.end(), params.begin(), params.end());
    const zv::odbc::ResultSet rows = connection.query(
        "select substring_index(host,':',1),cast(now() + interval greatest(0,?-time) second as char),"
        "time>=? from information_schema.processlist where command='Sleep' and id=is_used_lock(" +
            lock + ")",
        all);
    if (rows.rows.empty())
        return std::nullopt;
    const zv::odbc::Row& row = rows.rows.front();
    return LockHolder{textOf(row.at(0)), textOf(row.at(1)), textOf(row.at(2)) == "1"};
}

} // namespace hestova
