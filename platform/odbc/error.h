#pragma once

#include <stdexcept>
#include <string>

namespace zv::odbc {

// A failed ODBC call. what() is the driver's own message text (for MariaDB it carries the server's
// text, e.g. "[ma-3.1.15][10.11.19-MariaDB]Duplicate entry '1' for key 'PRIMARY'").
class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::string sqlState, int nativeError);

    const std::string& sqlState() const { return sqlState_; } // five characters, "" when none
    int nativeError() const { return nativeError_; }          // the server's error number, 0 when none
    // True when the connection is gone or the server cannot be reached: SQLSTATE class 08, the client's
    // lost-connection, write, read and cannot-connect errors, the server's shutdown and kill errors.
    bool connectionLost() const;
    // A lost connection whose statement may have run (or whose commit may have taken effect): the
    // request reached the server, its answer did not come back. Running it again could do it twice.
    bool outcomeUnknown() const { return outcomeUnknown_; }
    // The same error for a statement known to have changed nothing, e.g. one of a transaction that
    // the server rolled back with the lost connection.
    Error changedNothing() const;
    // The same error for a request that may have taken effect, e.g. a commit (the driver reports every
    // failed commit as "gone away", sent or not).
    Error mayHaveRun() const;
    // The connection could not be opened (the server cannot be reached, or it refused the login).
    bool openingFailed() const { return openingFailed_; }
    Error atOpening() const;
    // The error ended a write (a save under the retry rule, a dataset's post or delete): whoever shows
    // errors tells it always, also in an outage it has told already.
    bool endedWrite() const { return endedWrite_; }
    Error ofWrite() const;

private:
    std::string sqlState_;
    int nativeError_;
    bool outcomeUnknown_;
    bool openingFailed_ = false;
    bool endedWrite_ = false;
};

} // namespace zv::odbc
