#pragma once

#include <exception>
#include <string>

namespace transfer {

// True when the exception is a database error that lost the connection.
bool connectionLost(const std::exception& error);

// Why a run stopped at the error, in a few words for the user (no database text); a lost connection
// is told as `lost` says (which database, the time-out).
std::string stopReason(const std::exception& error, const std::string& lost);

// The text the standard error box shows for an error that ended a run.
std::string userMessage(const std::exception& error, const std::string& lost);

} // namespace transfer
