#include "odbc/diagnostics.h"

#include "odbc/error.h"
#include "odbc/wide.h"

#include <sqlext.h>
#include <sqlucode.h>
#include <string>

namespace zv::odbc {

bool Error::connectionLost() const {
    // 2006 server gone away, 2013 lost connection during query, 1927 connection killed.
    return sqlState_.starts_with("08") || nativeError_ == 2006 || nativeError_ == 2013 ||
           nativeError_ == 1927;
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
