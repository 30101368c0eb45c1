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
class PreparedStatement {
public:
    PreparedStatement(Connection& connection, std::string_view sql);
    ~PreparedStatement();
    PreparedStatement(PreparedStatement&&) noexcept;
    PreparedStatement& operator=(PreparedStatement&&) noexcept;

    // Runs it once; returns the rows it changed (-1 when the driver cannot tell).
    std::int64_t exec(const Params& params = {});
    // Runs it once for each set of values, sent to the server together as one array of values
    // (MariaDB runs such an insert as one statement); returns the rows changed in all. Each set gives
    // one value per placeholder; a parameter's values share one kind, NULL aside, or the sets go one
    // by one. When the server refuses any set this throws, and the sets before it may have run:
    // run a batch inside a transaction where all or nothing must hold. The MariaDB driver (3.1.15)
    // never frees about 12 bytes of every value sent this way: long-running programs use exec().
    std::int64_t execBatch(std::span<const Params> sets);
    // Runs it as a query and reads its whole (first) result.
    ResultSet query(const Params& params = {});

private:
    std::unique_ptr<detail::Statement> statement_;
};

} // namespace zv::odbc
