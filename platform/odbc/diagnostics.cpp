#include "odbc/diagnostics.h"

#include "odbc/error.h"
#include "odbc/wide.h"

#include <sqlext.h>
#include <sqlucode.h>
#include <string>

namespace zv::odbc {

namespace {

// MariaDB's client and server error numbers of a connection that is gone or cannot be made.
enum LostConnection : int {
    kCannotConnectSocket = 2002,
    kCannotConnectHost = 2003,
    kUnknownHost = 2005,
    kServerGone = 2006,      // a statement's request could not be sent; but the driver reports every
                             // lost commit so, sent and run or not (Connection::commit: may have run)
    kLostDuringQuery = 2013, // sent, no answer
    kLostExtended = 2055,    // sent, no answer
    kReadFailed = 5013,      // sent, no answer
    kWriteFailed = 5014,     // the request could not be sent ("Write error: Broken pipe (32)")
    kShutdown = 1053,        // the server stopped the statement as it shut down, or had just run it
    kKilled = 1927,
    kDisconnectedIdle = 4031,
};

bool lostConnection(const std::string& sqlState, int native) {
    switch (native) {
    case kCannotConnectSocket:
    case kCannotConnectHost:
    case kUnknownHost:
    case kServerGone:
    case kLostDuringQuery:
    case kLostExtended:
    case kReadFailed:
    case kWriteFailed:
    case kShutdown:
    case kKilled:
    case kDisconnectedIdle:
        return true;
    default:
        return sqlState.starts_with("08");
    }
}

// Lost after the request went out: the server may have run it before the connection broke. A server
// shutting down or killing the connection answers so a request it got, also one it has just run.
bool answerLost(const std::string& sqlState, int native) {
    switch (native) {
    case kLostDuringQuery:
    case kLostExtended:
    case kReadFailed:
    case kShutdown:
    case kKilled:
        return true;
    case 0:
        return sqlState == "08S01"; // a communication failure the driver did not explain
    default:
        return false;
    }
}

} // namespace

Error::Error(const std::string& message, std::string sqlState, int nativeError)
    : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeError_(nativeError),
      outcomeUnknown_(lostConnection(sqlState_, nativeError_) && answerLost(sqlState_, nativeError_)) {}

bool Error::connectionLost() const {
    return lostConnection(sqlState_, nativeError_);
}

Error Error::changedNothing() const {
    Error copy = *this;
    copy.outcomeUnknown_ = false;
    return copy;
}

Error Error::mayHaveRun() const {
    Error copy = *this;
    copy.outcomeUnknown_ = connectionLost();
    return copy;
}

Error Error::atOpening() const {
    Error copy = changedNothing();
    copy.openingFailed_ = true;
    return copy;
}

Error Error::ofWrite() const {
    Error copy = *this;
    copy.endedWrite_ = true;
    return copy;
}

namespace detail {

SQLHENV environment() {
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw Error("cannot allocate the ODBC environment", "", 0);
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    std::string message;
    std::string firstState;
    SQLINTEGER firstNative = 0;
    for (SQLSMALLINT record = 1; handle != nullptr; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, record, state, &native, text,
                                          sizeof text / sizeof text[0], &length)))
            break;
        if (record == 1) {
            firstState = fromWideUntilNul(state, 5);
            firstNative = native;
        }
        if (!message.empty())
            message += "\n";
        message += fromWideUntilNul(text, sizeof text / sizeof text[0]);
    }
    if (message.empty())
        message = std::string(what) + " failed";
    throw Error(message, firstState, firstNative);
}

} // namespace detail
} // namespace zv::odbc
