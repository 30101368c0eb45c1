/*
 * Reads a statement's result into rows of Values. Where it can, it fetches blocks of rows into
 * column-wise bound buffers; long or wide cells are read part by part with SQLGetData. The
 * constructor lays out each column and chooses which to bind and how many rows a block holds;
 * bindColumns then sets the statement attributes and buffers. readRows fetches until SQL_NO_DATA
 * and turns each cell into a Value, and the destructor unbinds and sets the statement back to
 * single rows.
 */
#include "odbc/row_array.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sqlext.h>
#include <sqlucode.h>

namespace zv::odbc::detail {

namespace {

// A cell wider than this is read with SQLGetData instead of being bound.
constexpr std::size_t longCellBytes = 8192;
// Bytes of bound buffers a block of rows may take, and the most rows per block.
constexpr std::size_t blockBytes = 256 * 1024;
constexpr std::size_t maxBlockRows = 1024;
// Bytes of one character at most in a utf8mb4 text.
constexpr std::size_t bytesPerCharacter = 4;

bool isBinary(int sqlType) {
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

bool isLong(int sqlType) {
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_LONGVARBINARY;
}

// How a column's cells are fetched: their C type and the bytes a bound cell takes (0: unbound).
struct CellLayout {
    SQLSMALLINT cType;
    std::size_t width;
};

CellLayout layoutOf(const Column& column) {
    switch (column.kind) {
    case ValueKind::Integer:
        return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case ValueKind::Float:
        return {SQL_C_DOUBLE, sizeof(double)};
    case ValueKind::Date:
        return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case ValueKind::Time:
        return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case ValueKind::DateTime:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    // Example: DECIMAL(10,2) has size 10 and binds 14 bytes; a size of 0 leaves it unbound.
    case ValueKind::Decimal:
        // Digits, sign, point, a leading zero and the terminating NUL.
        return {SQL_C_CHAR, column.size == 0 ? 0 : column.size + 4};
    case ValueKind::Null:
    case ValueKind::Text:
        break;
    }
    const bool binary = isBinary(column.sqlType);
    const SQLSMALLINT cType = binary ? SQL_C_BINARY : SQL_C_CHAR;
    if (column.size == 0 || isLong(column.sqlType) || column.size > longCellBytes)
        return {cType, 0};
    // Example: VARCHAR(100) binds 401 bytes; VARCHAR(3000) would need 12001, more than
    // longCellBytes, so it is read with SQLGetData. Binary cells take their size in bytes.
    const std::size_t width = binary ? column.size : column.size * bytesPerCharacter + 1;
    return {cType, width > longCellBytes ? 0 : width};
}

template <typename T>
T cellAs(const unsigned char* cell) {
    T value;
    // Cells sit at row * width in a byte array and may be misaligned for T, so they are copied
    // rather than cast.
    std::memcpy(&value, cell, sizeof value);
    return value;
}

// The value of a fetched cell: `bytes` of text or the C structure of the column's kind.
Value valueOf(const Column& column, const unsigned char* cell, std::size_t bytes) {
    switch (column.kind) {
    case ValueKind::Integer:
        return Value(static_cast<std::int64_t>(cellAs<SQLBIGINT>(cell)));
    case ValueKind::Float:
        return Value(cellAs<double>(cell));
    case ValueKind::Date: {
        const auto d = cellAs<SQL_DATE_STRUCT>(cell);
        // A date gets zero time fields, and a time zero date fields.
        return Value::date({d.year, d.month, d.day, 0, 0, 0});
    }
    case ValueKind::Time: {
        const auto t = cellAs<SQL_TIME_STRUCT>(cell);
        return Value::time({0, 0, 0, t.hour, t.minute, t.second});
    }
    case ValueKind::DateTime: {
        const auto ts = cellAs<SQL_TIMESTAMP_STRUCT>(cell);
        return Value::dateTime({ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second});
    }
    case ValueKind::Decimal: {
        const std::string_view text(reinterpret_cast<const char*>(cell), bytes);
        auto d = DecimalValue::parse(text);
        if (!d)
            throw Error("not a decimal number in column " + column.name + ": " + std::string(text), "22018",
                        0);
        return Value(*d);
    }
    case ValueKind::Null:
    case ValueKind::Text:
        break;
    }
    return Value(std::string(reinterpret_cast<const char*>(cell), bytes));
}

Value valueOf(const Column& column, const std::string& bytes) {
    return valueOf(column, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

SQLUSMALLINT columnNumber(std::size_t index) {
    return static_cast<SQLUSMALLINT>(index + 1);
}

void setAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value) {
    check(SQLSetStmtAttr(statement, attribute, value, 0), SQL_HANDLE_STMT, statement, "SQLSetStmtAttr");
}

} // namespace

Chunk chunkOf(SQLRETURN rc, SQLLEN indicator, std::size_t room) {
    // With SQL_NO_TOTAL the driver cannot tell what is left, so the part fills the buffer and is
    // the last only when SQLGetData reported no truncation.
    if (indicator == SQL_NO_TOTAL)
        return {room, rc == SQL_SUCCESS};
    if (indicator < 0)
        return {0, true};
    const auto left = static_cast<std::size_t>(indicator);
    // Example: a room of 4095 with 10000 bytes left gives a part of 4095 that is not the last;
    // when 1810 are left, that part ends the value.
    return {std::min(left, room), rc == SQL_SUCCESS || left <= room};
}

Cell cellOf(SQLLEN indicator, std::size_t room) {
    // A bound cell of unknown length counts as truncated, so boundValue re-reads or refuses it.
    if (indicator == SQL_NO_TOTAL)
        return {room, true};
    if (indicator < 0)
        return {0, false};
    // Example: a room of 400 and a length of 401 give 400 bytes, truncated.
    const auto length = static_cast<std::size_t>(indicator);
    return {std::min(length, room), length > room};
}

std::string readWhole(SQLHSTMT statement, SQLUSMALLINT index, SQLSMALLINT cType, bool& isNull) {
    std::string bytes;
    char buffer[4096];
    // Character data leaves room for its terminating NUL in every chunk.
    const std::size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    isNull = false;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(statement, index, cType, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        check(rc, SQL_HANDLE_STMT, statement, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return {};
        }
        const Chunk chunk = chunkOf(rc, indicator, sizeof buffer - terminator);
        bytes.append(buffer, chunk.bytes);
        if (chunk.last)
            break;
    }
    return bytes;
}

// Column-wise storage of one column's cells for a block of rows; no data for an unbound column.
struct RowArrayReader::Binding {
    SQLSMALLINT cType = SQL_C_CHAR;
    std::size_t width = 0;
    std::unique_ptr<unsigned char[]> data;
    std::unique_ptr<SQLLEN[]> lengths;

    bool bound() const { return data != nullptr; }
    // Bytes of a cell that hold data (a character cell keeps one for its terminating NUL).
    std::size_t room() const { return cType == SQL_C_CHAR ? width - 1 : width; }
};

RowArrayReader::RowArrayReader(SQLHDBC connection, SQLHSTMT statement, const std::vector<Column>& columns)
    : stmt_(statement), columns_(columns), bindings_(columns.size()) {
    SQLUINTEGER extensions = 0;
    // The result is not checked: on failure extensions stays 0, which binds no column after an
    // unbound one and forbids re-reading truncated bound cells.
    SQLGetInfo(connection, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr);
    // Without SQL_GD_ANY_COLUMN the columns read with SQLGetData must follow every bound one.
    bool unboundSeen = false;
    // Example, with an 8-byte SQLLEN: an Integer and a Date column take 8 + 8 and 6 + 8 bytes, 30
    // a row; 262144 / 30 = 8738, clamped to 1024 rows.
    std::size_t rowBytes = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const CellLayout layout = layoutOf(columns_[i]);
        bindings_[i].cType = layout.cType;
        const bool bind = layout.width > 0 && (!unboundSeen || (extensions & SQL_GD_ANY_COLUMN) != 0);
        // Example: for Integer, LONGTEXT, Integer without SQL_GD_ANY_COLUMN, the last Integer is
        // also read with SQLGetData, since it follows an unbound column.
        unboundSeen = unboundSeen || !bind;
        if (bind) {
            bindings_[i].width = layout.width;
            rowBytes += layout.width + sizeof(SQLLEN);
        }
    }
    // A row with a column read by SQLGetData comes alone.
    blockRows_ = unboundSeen ? 1
                             : std::clamp<std::size_t>(blockBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                       maxBlockRows);
    // SQL_GD_BOUND lets SQLGetData read a bound column, which boundValue needs to read a truncated
    // cell whole.
    rereadable_ = (extensions & SQL_GD_BOUND) != 0;
    bindColumns();
}

RowArrayReader::~RowArrayReader() {
    // The driver holds pointers to this reader's buffers, status_ and fetched_; unbinding and
    // clearing them keeps a later fetch on the statement from writing into freed memory.
    SQLFreeStmt(stmt_, SQL_UNBIND);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

void RowArrayReader::bindColumns() {
    // With column-wise binding, cell r of a column lies at r * width in its buffer, and its length
    // at lengths[r].
    setAttribute(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN));
    setAttribute(stmt_, SQL_ATTR_ROW_ARRAY_SIZE,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(blockRows_)));
    // The driver may take fewer rows per block than asked.
    SQLULEN granted = blockRows_;
    if (SQL_SUCCEEDED(SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) && granted >= 1)
        blockRows_ = std::min<std::size_t>(blockRows_, granted);
    // status_ is sized to the final block size and not resized afterwards, so the pointer given to
    // the driver stays valid.
    status_.assign(blockRows_, SQL_ROW_NOROW);
    setAttribute(stmt_, SQL_ATTR_ROW_STATUS_PTR, status_.data());
    setAttribute(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_);
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        Binding& b = bindings_[i];
        if (b.width == 0)
            continue;
        // Buffers are made only after the granted size is known; the driver fills them, so they
        // need no zeroing.
        b.data = std::make_unique_for_overwrite<unsigned char[]>(b.width * blockRows_);
        b.lengths = std::make_unique_for_overwrite<SQLLEN[]>(blockRows_);
        check(SQLBindCol(stmt_, columnNumber(i), b.cType, b.data.get(), static_cast<SQLLEN>(b.width),
                         b.lengths.get()),
              SQL_HANDLE_STMT, stmt_, "SQLBindCol");
    }
}

Value RowArrayReader::boundValue(std::size_t column, std::size_t row) {
    const Binding& b = bindings_[column];
    const SQLLEN indicator = b.lengths[row];
    if (indicator == SQL_NULL_DATA)
        return {};
    const unsigned char* cell = b.data.get() + row * b.width;
    const bool variable = b.cType == SQL_C_CHAR || b.cType == SQL_C_BINARY;
    if (!variable)
        return valueOf(columns_[column], cell, b.width);
    const Cell c = cellOf(indicator, b.room());
    if (!c.truncated)
        return valueOf(columns_[column], cell, c.bytes);
    // Only a block of one row leaves the cursor on the row whose cell is re-read, and the driver
    // must allow SQLGetData on bound columns; otherwise the read fails with 01004.
    if (blockRows_ > 1 || !rereadable_)
        throw Error("a value of column " + columns_[column].name + " is longer than its described size",
                    "01004", 0);
    bool isNull = false;
    std::string whole = readWhole(stmt_, columnNumber(column), b.cType, isNull);
    return isNull ? Value() : valueOf(columns_[column], whole);
}

void RowArrayReader::readRows(std::vector<Row>& rows) {
    for (;;) {
        // Reset so that a fetch that reports no count adds no rows.
        fetched_ = 0;
        const SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA)
            return;
        check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
        for (std::size_t r = 0; r < fetched_ && r < blockRows_; ++r) {
            if (status_[r] == SQL_ROW_NOROW)
                continue;
            // A row in error raises the statement's diagnostics as an Error through check.
            if (status_[r] == SQL_ROW_ERROR)
                check(SQL_ERROR, SQL_HANDLE_STMT, stmt_, "SQLFetch");
            Row row;
            row.reserve(columns_.size());
            // Columns are read in ascending order, which the SQLGetData rule without
            // SQL_GD_ANY_COLUMN requires of unbound ones.
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (bindings_[i].bound()) {
                    row.push_back(boundValue(i, r));
                    continue;
                }
                bool isNull = false;
                std::string bytes = readWhole(stmt_, columnNumber(i), bindings_[i].cType, isNull);
                row.push_back(isNull ? Value() : valueOf(columns_[i], bytes));
            }
            rows.push_back(std::move(row));
        }
    }
}

} // namespace zv::odbc::detail
