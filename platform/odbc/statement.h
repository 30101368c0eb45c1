#pragma once

#include "odbc/connection.h"

#include <memory>
#include <optional>
#include <span>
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
    // Runs the prepared statement once for each set of values, as one array of values where the
    // driver can send it so; returns the rows changed. Throws when any set was refused.
    std::int64_t executePrepared(std::span<const Params> sets);
    std::int64_t rowCount();
    // Reads the current result whole; an empty ResultSet when the statement gave none.
    ResultSet readAll();

private:
    struct Buffers;
    // The kind of each parameter over all sets (NULL where every set gives NULL); nullopt when one
    // parameter's values differ in kind.
    static std::optional<std::vector<ValueKind>> batchKinds(std::span<const Params> sets);
    void bind(std::span<const Params> sets, const std::vector<ValueKind>& kinds);
    void setParamsetSize(std::size_t n);
    std::vector<Column> describe();
    Value readValue(SQLUSMALLINT index, const Column& column);
    std::string readChunks(SQLUSMALLINT index, SQLSMALLINT cType, bool& isNull);

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace zv::odbc::detail
