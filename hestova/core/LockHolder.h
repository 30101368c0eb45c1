// Who holds a named lock of the server while it waits idle, as the server shows it.
#pragma once

#include "odbc/connection.h"

#include <QString>
#include <optional>
#include <string>

namespace hestova {

// The idle session that holds a lock.
struct LockHolder {
    QString host;         // where it connects from
    QString endsAt;       // server time at which the server ends it while it stays idle
    bool stopped = false; // idle past two keep-awake pings: its program stopped
};

// The idle session that holds the lock named by the SQL expression `lock` (its `?` given by `params`).
// Nothing when none does, it works, or it cannot be seen. A live program's session is pinged while
// idle, so one idle past two pings is a stopped program's; it ends on the server once idle for the idle
// end the program gives its sessions.
std::optional<LockHolder> idleLockHolder(zv::odbc::Connection& connection, const std::string& lock,
                                         const zv::odbc::Params& params);

} // namespace hestova
