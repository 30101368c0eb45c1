#pragma once

#include "odbc/connection.h"

#include <memory>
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
    std::int64_t rowCount();
    // Reads the current result whole (through RowArrayReader); an empty ResultSet when the statement
    // gave none.
    ResultSet readAll();

private:
    struct Buffers;
    void bind(const Params& params);
    std::vector<Column> describe();

    SQLHDBC dbc_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace zv::odbc::detail
