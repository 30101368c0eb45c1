#pragma once

#include "odbc/connection.h"

#include <chrono>
#include <string>

namespace transfer {

// The sessions of one of a program's connections, each marked when it opens: it holds the server's
// lock "hv/<token>/<its id>", the token this connection's own. So the program knows for certain which
// sessions the server still keeps of those it lost (a cut the server did not notice), also after a
// restart of the server gave their ids to others, and ends them at its next use.
class SessionMark {
public:
    SessionMark();

    // The statement the driver runs at every opening: the session's time-outs, then its mark. An open
    // transaction left idle longer than `idleSeconds` is ended by the server; a lock is waited for at
    // most `lockWaitSeconds`.
    std::string openingStatement(int idleSeconds, int lockWaitSeconds) const;

    // Ends the connection's other marked sessions on its server: an idle one at once, one still running
    // a statement once it is idle, waiting for that at most `bound`.
    void endLost(zv::odbc::Connection& connection, std::chrono::seconds bound) const;

private:
    std::string token_; // hexadecimal digits
};

} // namespace transfer
