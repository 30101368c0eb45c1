#pragma once

#include <stdexcept>
#include <string>

namespace zv::odbc {

// A failed ODBC call. what() is the driver's own message text (for MariaDB it carries the server's
// text, e.g. "[ma-3.1.15][10.11.19-MariaDB]Duplicate entry '1' for key 'PRIMARY'").
class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::string sqlState, int nativeError)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeError_(nativeError) {}

    const std::string& sqlState() const { return sqlState_; } // five characters, "" when none
    int nativeError() const { return nativeError_; }          // the server's error number, 0 when none
    // True when the connection is gone (SQLSTATE class 08, or the server's lost-connection errors).
    bool connectionLost() const;

private:
    std::string sqlState_;
    int nativeError_;
};

} // namespace zv::odbc
