#pragma once

#include <QString>
#include <exception>

namespace zv::forms {

// What a user is told about a failed operation: a short Chinese text naming what went wrong. The
// system's own text follows as a second line only where an administrator needs it (an unexpected
// error of the database server or of the program); the database driver's own texts never do.
QString errorText(const std::exception& error);

// What a user is told when a value does not fit its database column, as a save that tries it says.
QString outOfRangeText(const QString& column);

// What a user is told when the connection to the database is gone or cannot be made.
QString lostConnectionText();

} // namespace zv::forms
