#pragma once

#include "odbc/result.h"

#include <cstddef>
#include <sql.h>

namespace zv::odbc::detail {

// One chunk of a value read with SQLGetData into `room` bytes: the bytes it holds and whether it was
// the last. The driver's length never reaches past the room, whatever it says.
struct Chunk {
    std::size_t bytes;
    bool last;
};
Chunk chunkOf(SQLRETURN rc, SQLLEN indicator, std::size_t room);

// What a bound cell of `room` bytes holds, given the driver's length indicator: the bytes to take
// (never past the room, whatever the driver says) and whether the value was cut short.
struct Cell {
    std::size_t bytes;
    bool truncated;
};
Cell cellOf(SQLLEN indicator, std::size_t room);

// Reads a statement's open result through bound columns: every column whose largest value has a
// known, modest size is bound to an array, and SQLFetch fills a block of rows per call. Columns of
// long or unknown length stay unbound and are read with SQLGetData; then the block is a single row,
// and a bound cell that still comes back cut short is read again whole with SQLGetData. The driver
// cannot reposition inside a block (SQLSetPos loses the cursor), so a value longer than its column's
// described size in a block of several rows fails the read (SQLSTATE 01004) instead of arriving cut.
class RowArrayReader {
public:
    // `columns` (the result's description) must outlive the reader.
    RowArrayReader(SQLHDBC connection, SQLHSTMT statement, const std::vector<Column>& columns);
    ~RowArrayReader();
    RowArrayReader(const RowArrayReader&) = delete;
    RowArrayReader& operator=(const RowArrayReader&) = delete;

    // Appends every remaining row of the result to `rows`.
    void readRows(std::vector<Row>& rows);

    // Rows fetched per SQLFetch call.
    std::size_t blockRows() const { return blockRows_; }

private:
    struct Binding;
    void bindColumns();
    Value boundValue(std::size_t column, std::size_t row);

    SQLHSTMT stmt_;
    const std::vector<Column>& columns_;
    std::vector<Binding> bindings_;
    std::size_t blockRows_ = 1;
    bool rereadable_ = false; // a bound cell can be read again with SQLGetData
    SQLULEN fetched_ = 0;
    std::vector<SQLUSMALLINT> status_;
};

// Reads a value of long or unknown length with SQLGetData in chunks; isNull tells NULL from "".
std::string readWhole(SQLHSTMT statement, SQLUSMALLINT index, SQLSMALLINT cType, bool& isNull);

} // namespace zv::odbc::detail
