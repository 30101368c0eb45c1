#include "odbc/statement.h"

#include "odbc/diagnostics.h"
#include "odbc/row_array.h"
#include "odbc/wide.h"

#include <algorithm>
#include <cstring>
#include <sqlext.h>
#include <sqlucode.h>

namespace zv::odbc::detail {

// Parameter storage that must stay in place from binding until execution: per parameter a column of
// cells, one per set of values, and their lengths or NULL indicators.
struct Statement::Buffers {
    struct Column {
        std::vector<unsigned char> data;
        std::vector<SQLLEN> indicators;
    };
    std::vector<Column> columns;
    std::vector<SQLUSMALLINT> statuses;
    SQLULEN sets = 1;
};

namespace {

ValueKind kindOf(SQLSMALLINT sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return ValueKind::Integer;
    case SQL_BIGINT:
        return isUnsigned ? ValueKind::Decimal : ValueKind::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ValueKind::Decimal;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ValueKind::Float;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ValueKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ValueKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ValueKind::DateTime;
    default:
        return ValueKind::Text;
    }
}

SQLUSMALLINT u16(std::size_t n) {
    return static_cast<SQLUSMALLINT>(n);
}

} // namespace

Statement::Statement(SQLHDBC dbc) : dbc_(dbc), buffers_(std::make_unique<Buffers>()) {
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
}

Statement::~Statement() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

namespace {

// How one parameter is bound: the C and SQL types of its value and the size of its buffer.
struct ParamLayout {
    ValueKind kind = ValueKind::Null;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::size_t width = 1;
};

std::string decimalText(const Value& v) {
    return v.decimal().toString();
}

SQLSMALLINT scaleOf(const std::string& decimal) {
    const auto dot = decimal.find('.');
    return static_cast<SQLSMALLINT>(dot == std::string::npos ? 0 : decimal.size() - dot - 1);
}

// The layout of a parameter that takes `v`.
ParamLayout layoutOf(const Value& v) {
    ParamLayout p;
    p.kind = v.kind();
    switch (p.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Text:
        // Text crosses as UTF-8 (the connection's character set is utf8mb4): the driver's wide
        // conversions miscount CJK text.
        p.width = std::max<std::size_t>(1, v.text().size());
        p.size = p.width;
        break;
    case ValueKind::Decimal: {
        const std::string text = decimalText(v);
        p.sqlType = SQL_DECIMAL;
        p.width = std::max<std::size_t>(1, text.size());
        p.digits = scaleOf(text);
        p.size = p.width;
        break;
    }
    case ValueKind::Integer:
        p = {p.kind, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, sizeof(SQLBIGINT)};
        break;
    case ValueKind::Float:
        p = {p.kind, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, sizeof(double)};
        break;
    case ValueKind::Date:
        p = {p.kind, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, sizeof(SQL_DATE_STRUCT)};
        break;
    case ValueKind::Time:
        p = {p.kind, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, sizeof(SQL_TIME_STRUCT)};
        break;
    case ValueKind::DateTime:
        p = {p.kind, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, sizeof(SQL_TIMESTAMP_STRUCT)};
        break;
    }
    return p;
}

// A column of texts as wide as the longest text form of its values.
ParamLayout textLayout(std::span<const Params> sets, std::size_t index) {
    ParamLayout p{ValueKind::Text, SQL_C_CHAR, SQL_VARCHAR, 1, 0, 1};
    for (const Params& set : sets)
        p.width = std::max(p.width, set[index].toText().size());
    p.size = p.width;
    return p;
}

bool isDateOrTime(ValueKind kind) {
    return kind == ValueKind::Date || kind == ValueKind::Time || kind == ValueKind::DateTime;
}

// The layout of parameter `index` for every set of values: the first value's that is not NULL, widened
// to the longest text; sets whose values differ in kind send the column as text. Several sets send
// dates and times as text too, which the server reads alike: the driver keeps about 48 bytes of every
// date or time value of an array until the statement is freed.
ParamLayout layoutOf(std::span<const Params> sets, std::size_t index) {
    ParamLayout p;
    for (const Params& set : sets) {
        const Value& v = set[index];
        if (v.isNull())
            continue;
        if (p.kind == ValueKind::Null) {
            p = layoutOf(v);
            if (sets.size() > 1 && isDateOrTime(p.kind))
                return textLayout(sets, index);
            continue;
        }
        if (v.kind() != p.kind)
            return textLayout(sets, index);
        const ParamLayout own = layoutOf(v);
        p.width = std::max(p.width, own.width);
        p.size = std::max(p.size, own.size);
        p.digits = std::max(p.digits, own.digits);
    }
    return p;
}

// Writes `v` into a cell of `p.width` bytes laid out as `p`.
void storeCell(const Value& v, const ParamLayout& p, unsigned char* cell, SQLLEN& indicator) {
    if (v.isNull()) {
        indicator = SQL_NULL_DATA;
        return;
    }
    indicator = 0;
    switch (p.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Text:
    case ValueKind::Decimal: {
        const auto put = [&](std::string_view text) {
            std::memcpy(cell, text.data(), text.size());
            indicator = static_cast<SQLLEN>(text.size());
        };
        if (v.kind() == ValueKind::Text)
            put(v.text());
        else
            put(v.kind() == ValueKind::Decimal ? decimalText(v) : v.toText());
        break;
    }
    case ValueKind::Integer: {
        const SQLBIGINT number = v.integer();
        std::memcpy(cell, &number, sizeof number);
        break;
    }
    case ValueKind::Float: {
        const double number = v.floating();
        std::memcpy(cell, &number, sizeof number);
        break;
    }
    case ValueKind::Date: {
        const DateTime d = v.dateTimeParts();
        const SQL_DATE_STRUCT date{static_cast<SQLSMALLINT>(d.year), u16(d.month), u16(d.day)};
        std::memcpy(cell, &date, sizeof date);
        break;
    }
    case ValueKind::Time: {
        const DateTime t = v.dateTimeParts();
        const SQL_TIME_STRUCT time{u16(t.hour), u16(t.minute), u16(t.second)};
        std::memcpy(cell, &time, sizeof time);
        break;
    }
    case ValueKind::DateTime: {
        const DateTime dt = v.dateTimeParts();
        const SQL_TIMESTAMP_STRUCT stamp{static_cast<SQLSMALLINT>(dt.year),
                                         u16(dt.month),
                                         u16(dt.day),
                                         u16(dt.hour),
                                         u16(dt.minute),
                                         u16(dt.second),
                                         0};
        std::memcpy(cell, &stamp, sizeof stamp);
        break;
    }
    }
}

} // namespace

void Statement::bind(std::span<const Params> sets) {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    const std::size_t count = sets.empty() ? 0 : sets.front().size();
    for (const Params& set : sets)
        if (set.size() != count)
            throw Error("every set of values must have as many values as the first", "HY000", 0);
    const SQLULEN rows = std::max<std::size_t>(1, sets.size());
    if (rows != buffers_->sets) {
        // One set is bound by column as well; several need the array size and a status per set.
        buffers_->statuses.assign(rows, 0);
        check(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_TYPE, SQLPOINTER(SQL_PARAM_BIND_BY_COLUMN), 0),
              SQL_HANDLE_STMT, stmt_, "SQLSetStmtAttr");
        check(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
              SQL_HANDLE_STMT, stmt_, "SQLSetStmtAttr");
        check(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, rows > 1 ? buffers_->statuses.data() : nullptr,
                             0),
              SQL_HANDLE_STMT, stmt_, "SQLSetStmtAttr");
        buffers_->sets = rows;
    }
    buffers_->columns.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ParamLayout p = layoutOf(sets, i);
        auto& column = buffers_->columns[i];
        column.data.assign(p.width * sets.size(), 0);
        column.indicators.assign(sets.size(), 0);
        for (std::size_t r = 0; r < sets.size(); ++r)
            storeCell(sets[r][i], p, column.data.data() + r * p.width, column.indicators[r]);
        check(SQLBindParameter(stmt_, u16(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size, p.digits,
                               column.data.data(), static_cast<SQLLEN>(p.width), column.indicators.data()),
              SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    }
}

void Statement::execute(std::string_view sql, const Params& params) {
    bind(std::span<const Params>(&params, 1));
    // Passed NUL-terminated: given an explicit length, the driver miscounts long CJK statements
    // and reads past their end.
    auto text = toWide(sql);
    SQLRETURN rc = SQLExecDirectW(stmt_, text.data(), SQL_NTS);
    check(rc, SQL_HANDLE_STMT, stmt_, "SQLExecDirect");
}

void Statement::prepare(std::string_view sql) {
    auto text = toWide(sql);
    check(SQLPrepareW(stmt_, text.data(), SQL_NTS), SQL_HANDLE_STMT, stmt_, "SQLPrepare");
}

std::int64_t Statement::executePrepared(const Params& params) {
    return executePrepared(std::span<const Params>(&params, 1));
}

std::int64_t Statement::executePrepared(std::span<const Params> sets) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    bind(sets);
    check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "SQLExecute");
    // A set the server refused may leave the call a success with information: the set's error counts.
    if (sets.size() > 1)
        for (SQLUSMALLINT status : buffers_->statuses)
            if (status == SQL_PARAM_ERROR)
                check(SQL_ERROR, SQL_HANDLE_STMT, stmt_, "SQLExecute");
    return rowCount();
}

std::int64_t Statement::rowCount() {
    SQLLEN count = -1;
    check(SQLRowCount(stmt_, &count), SQL_HANDLE_STMT, stmt_, "SQLRowCount");
    return count;
}

std::vector<Column> Statement::describe() {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
    std::vector<Column> columns(count);
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        // The driver may report too short a name length for CJK names; the name runs up to the NUL.
        std::vector<SQLWCHAR> name(256, 0);
        SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeColW(stmt_, i, name.data(), u16(name.size()), &nameLength, &type, &size, &scale,
                              &nullable),
              SQL_HANDLE_STMT, stmt_, "SQLDescribeCol");
        if (static_cast<std::size_t>(nameLength) * 2 + 1 >= name.size()) {
            name.assign(static_cast<std::size_t>(nameLength) * 4 + 8, 0);
            check(SQLDescribeColW(stmt_, i, name.data(), u16(name.size()), &nameLength, &type, &size, &scale,
                                  &nullable),
                  SQL_HANDLE_STMT, stmt_, "SQLDescribeCol");
        }
        SQLLEN isUnsigned = SQL_FALSE;
        SQLColAttributeW(stmt_, i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        Column& c = columns[i - 1];
        c.name = fromWideUntilNul(name.data(), name.size());
        c.sqlType = type;
        c.kind = kindOf(type, isUnsigned == SQL_TRUE);
        c.size = size;
        c.scale = scale;
        c.nullable = nullable != SQL_NO_NULLS;
    }
    return columns;
}

ResultSet Statement::readAll() {
    ResultSet result;
    result.columns = describe();
    if (result.columns.empty())
        return result;
    RowArrayReader(dbc_, stmt_, result.columns).readRows(result.rows);
    return result;
}

} // namespace zv::odbc::detail
