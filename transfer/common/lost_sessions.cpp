#include "lost_sessions.h"

#include <string>

namespace transfer {

void endLostSessions(zv::odbc::Connection& connection, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!connection.lostSessions().empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // A copy: the connection's statements end first what it can end itself, and forget it.
        const std::string mark = connection.lostSessions().front();
        connection.endSession(mark, left);
    }
}

} // namespace transfer
