#pragma once

#include <QString>

namespace hestova {

// The day's dump of the database, at most once per calendar day: when the dump tool
// mysql5qz/bin/mysqldump is present below the program folder, switches the short date format to
// yyyymmdd and, unless mysql5qz/bak/food<yyyymmdd> exists, dumps `server` into it as the login's
// connection reached it (the port, socket and database of the data source "food"), as the program's
// database account. The dump runs detached and finishes on its own, after the program has ended too;
// the tool gets the password through its environment, writes a temporary file of mode 0600 and the
// file is renamed only on success; a failed dump adds its time and the tool's error output to
// <target>.err. While that temporary file exists (another start is dumping), no second dump starts.
// Returns the started dump's target file, or an empty text when no dump was started.
QString startDailyDump(const QString& server, const QString& user, const QString& password);

} // namespace hestova
