#pragma once

#include "odbc/connection.h"

#include <memory>
#include <sql.h>

namespace zv::odbc::detail {

// One chunk of a value read with SQLGetData into `room` bytes: the bytes it holds and whether it was
// the last. The driver's length never reaches past the room, whatever it says.
struct Chunk {
    std::size_t bytes;
    bool last;
};
Chunk chunkOf(SQLRETURN rc, SQLLEN indicator, std::size_t room);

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
    // Reads the current result whole; an empty ResultSet when the statement gave none.
    ResultSet readAll();

private:
    struct Buffers;
    void bind(const Params& params);
    std::vector<Column> describe();
    Value readValue(SQLUSMALLINT index, const Column& column);
    std::string readChunks(SQLUSMALLINT index, SQLSMALLINT cType, bool& isNull);

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace zv::odbc::detail
