#pragma once

#include <QString>
#include <exception>

namespace zv::forms {

// What a user is told about a failed operation: a short Chinese text naming what went wrong. The
// system's own text follows as a second line only where an administrator needs it (a lost
// connection, an unexpected database or program error).
QString errorText(const std::exception& error);

// What a user is told when a value does not fit its database column, as a save that tries it says.
QString outOfRangeText(const QString& column);

} // namespace zv::forms
