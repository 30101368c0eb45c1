/*
 * Marks each session a connection opens with a server lock named after a random token and the
 * session's id, and later finds and ends the other sessions still holding such a lock.
 */
#include "session_mark.h"

#include "odbc/error.h"

#include <random>
#include <thread>

namespace transfer {

namespace {

constexpr std::chrono::milliseconds pollInterval{100};

} // namespace

SessionMark::SessionMark() {
    std::random_device random;
    constexpr char digits[] = "0123456789abcdef";
    // 32 hex digits from random_device, so two program instances are unlikely to share a token.
    for (int i = 0; i < 32; ++i)
        token_ += digits[random() % 16];
}

std::string SessionMark::openingStatement(int idleSeconds, int lockWaitSeconds) const {
    // The driver's opening statement takes no parameters: only numbers and the token made here.
    const std::string lockWait = std::to_string(lockWaitSeconds);
    return "set session idle_transaction_timeout=" + std::to_string(idleSeconds) +
           ", session innodb_lock_wait_timeout=" + lockWait + ", session lock_wait_timeout=" + lockWait +
           ", @hv_session_mark=get_lock(concat('hv/" + token_ + "/',connection_id()),0)";
}

void SessionMark::endLost(zv::odbc::Connection& connection, std::chrono::seconds bound) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        bool running = false;
        for (const auto& session :
             connection
                 .query("select id, command='Sleep' from information_schema.processlist where "
                        "id<>connection_id() and is_used_lock(concat('hv/',?,'/',id))=id",
                        {token_})
                 .rows) {
            if (session[1].toInteger() != 1) {
                running = true;
                continue;
            }
            try {
                connection.exec("kill connection ?", {session[0]});
            } catch (const zv::odbc::Error& error) {
                if (error.connectionLost())
                    throw;
                // Ended meanwhile.
            }
        }
        // Idle sessions are killed on every pass; the loop polls every 100 ms only while some
        // marked session is still running a statement, up to the bound.
        if (!running || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(pollInterval);
    }
}

} // namespace transfer
