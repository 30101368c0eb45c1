#pragma once

#include "odbc/connection.h"

#include <memory>
#include <span>

namespace zv::odbc {

namespace detail {
class Statement;
}

// A statement parsed once by the server and run many times with new values for its `?` placeholders.
// It belongs to the connection that prepared it and must be destroyed before that connection closes.
// After the connection was opened again it is prepared again on its next run; it runs again after a
// drop as Connection's statements do.
class PreparedStatement {
public:
    PreparedStatement(Connection& connection, std::string_view sql);
    ~PreparedStatement();
    PreparedStatement(PreparedStatement&&) noexcept;
    PreparedStatement& operator=(PreparedStatement&&) noexcept;

    // Runs it once; returns the rows it changed (-1 when the driver cannot tell).
    std::int64_t exec(const Params& params = {});
    // Runs it once for each set of values, all sent to the server in one call (an array of
    // parameters); returns the rows changed. A set the server refuses fails the call, and sets
    // before it may have been applied: run it inside a transaction to have all or none.
    std::int64_t execBatch(std::span<const Params> sets);
    // Runs it as a query and reads its whole (first) result.
    ResultSet query(const Params& params = {});

private:
    // The statement prepared on the connection's present handle.
    detail::Statement& preparedOn(void* dbc);
    void release() noexcept;

    Connection* connection_;
    std::string sql_;
    std::uint64_t generation_ = 0;
    std::unique_ptr<detail::Statement> statement_;
};

} // namespace zv::odbc
