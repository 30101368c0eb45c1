#pragma once

#include "odbc/connection.h"

#include <chrono>

namespace transfer {

// Ends what the server keeps of the sessions the connection lost (a cut the server did not notice):
// an idle one at once, one still running a statement once it has run, waiting for those at most
// `bound` besides the connection's own wait. One not ended by then is left to the connection's next use.
void endLostSessions(zv::odbc::Connection& connection, std::chrono::seconds bound);

} // namespace transfer
