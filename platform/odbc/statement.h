#pragma once

#include "odbc/connection.h"

#include <memory>
#include <span>
#include <sql.h>

namespace zv::odbc::detail {

// One statement handle: binds the parameters, executes, reads the result.
class Statement {
public:
    explicit Statement(SQLHDBC dbc);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void execute(std::string_view sql, const Params& params);
    void prepare(std::string_view sql);
    // Runs the prepared statement with these values; returns the rows changed.
    std::int64_t executePrepared(const Params& params);
    // Runs it once per set of values, all sent in one call; a set the server refuses fails the call.
    std::int64_t executePrepared(std::span<const Params> sets);
    std::int64_t rowCount();
    // Reads the current result whole (through RowArrayReader); an empty ResultSet when the statement
    // gave none.
    ResultSet readAll();

private:
    struct Buffers;
    void bind(std::span<const Params> sets);
    std::vector<Column> describe();

    SQLHDBC dbc_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace zv::odbc::detail
