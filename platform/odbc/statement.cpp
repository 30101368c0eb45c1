#include "odbc/statement.h"

#include "odbc/diagnostics.h"
#include "odbc/row_array.h"
#include "odbc/wide.h"

#include <algorithm>
#include <cstring>
#include <sqlext.h>
#include <sqlucode.h>

namespace zv::odbc::detail {

// Parameter storage that must stay in place from binding until execution: per parameter its value
// and its length or NULL indicator.
struct Statement::Buffers {
    struct Column {
        std::vector<unsigned char> data;
        SQLLEN indicator = 0;
    };
    std::vector<Column> columns;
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

template <typename T>
void store(std::vector<unsigned char>& data, const T& value) {
    std::memcpy(data.data(), &value, sizeof value);
}

} // namespace

void Statement::bind(const Params& params) {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    buffers_->columns.assign(params.size(), {});
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i];
        ParamLayout p;
        p.kind = v.kind();
        switch (p.kind) {
        case ValueKind::Null:
            break;
        case ValueKind::Text:
        case ValueKind::Decimal:
            // Text crosses as UTF-8 (the connection's character set is utf8mb4): the driver's wide
            // conversions miscount CJK text.
            p.sqlType = p.kind == ValueKind::Text ? SQL_VARCHAR : SQL_DECIMAL;
            {
                const std::string text = p.kind == ValueKind::Text ? v.text() : decimalText(v);
                p.width = std::max<std::size_t>(1, text.size());
                if (p.kind == ValueKind::Decimal)
                    p.digits = scaleOf(text);
            }
            p.size = p.width;
            break;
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

        auto& column = buffers_->columns[i];
        column.data.assign(p.width, 0);
        switch (p.kind) {
        case ValueKind::Null:
            column.indicator = SQL_NULL_DATA;
            break;
        case ValueKind::Text:
        case ValueKind::Decimal: {
            const std::string decimal = p.kind == ValueKind::Decimal ? decimalText(v) : std::string();
            const std::string& text = p.kind == ValueKind::Text ? v.text() : decimal;
            std::memcpy(column.data.data(), text.data(), text.size());
            column.indicator = static_cast<SQLLEN>(text.size());
            break;
        }
        case ValueKind::Integer:
            store(column.data, static_cast<SQLBIGINT>(v.integer()));
            break;
        case ValueKind::Float:
            store(column.data, v.floating());
            break;
        case ValueKind::Date: {
            const DateTime d = v.dateTimeParts();
            store(column.data, SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(d.year), u16(d.month), u16(d.day)});
            break;
        }
        case ValueKind::Time: {
            const DateTime t = v.dateTimeParts();
            store(column.data, SQL_TIME_STRUCT{u16(t.hour), u16(t.minute), u16(t.second)});
            break;
        }
        case ValueKind::DateTime: {
            const DateTime dt = v.dateTimeParts();
            store(column.data,
                  SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(dt.year), u16(dt.month), u16(dt.day),
                                       u16(dt.hour), u16(dt.minute), u16(dt.second), 0});
            break;
        }
        }
        check(SQLBindParameter(stmt_, u16(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size, p.digits,
                               column.data.data(), static_cast<SQLLEN>(p.width), &column.indicator),
              SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    }
}

void Statement::execute(std::string_view sql, const Params& params) {
    bind(params);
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
    SQLFreeStmt(stmt_, SQL_CLOSE);
    bind(params);
    check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "SQLExecute");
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
