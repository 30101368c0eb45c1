#pragma once

#include <exception>
#include <string>

namespace transfer {

// True when the exception is a database error that lost the connection.
bool connectionLost(const std::exception& error);

// The text the standard error box shows for an error that ended a run: the error's own text when
// it was written for the user, otherwise a plain statement of what failed (no database text).
std::string userMessage(const std::exception& error);

} // namespace transfer
