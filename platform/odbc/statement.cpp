#include "odbc/statement.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"
#include "odbc/wide.h"

#include <algorithm>
#include <cstring>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdexcept>
#include <variant>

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

bool isBinary(SQLSMALLINT sqlType) {
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

SQLUSMALLINT u16(std::size_t n) {
    return static_cast<SQLUSMALLINT>(n);
}

} // namespace

Statement::Statement(SQLHDBC dbc) : buffers_(std::make_unique<Buffers>()) {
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

Chunk chunkOf(SQLRETURN rc, SQLLEN indicator, std::size_t room) {
    if (indicator == SQL_NO_TOTAL)
        return {room, rc == SQL_SUCCESS};
    if (indicator < 0)
        return {0, true};
    const auto left = static_cast<std::size_t>(indicator);
    return {std::min(left, room), rc == SQL_SUCCESS || left <= room};
}

std::string Statement::readChunks(SQLUSMALLINT index, SQLSMALLINT cType, bool& isNull) {
    std::string bytes;
    char buffer[4096];
    // Character data leaves room for its terminating NUL in every chunk.
    const std::size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt_, index, cType, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        check(rc, SQL_HANDLE_STMT, stmt_, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return {};
        }
        const Chunk chunk = chunkOf(rc, indicator, sizeof buffer - terminator);
        bytes.append(buffer, chunk.bytes);
        if (chunk.last)
            break;
    }
    isNull = false;
    return bytes;
}

Value Statement::readValue(SQLUSMALLINT index, const Column& column) {
    SQLLEN indicator = 0;
    auto fetch = [&](SQLSMALLINT cType, void* target, SQLLEN size) {
        check(SQLGetData(stmt_, index, cType, target, size, &indicator), SQL_HANDLE_STMT, stmt_,
              "SQLGetData");
        return indicator != SQL_NULL_DATA;
    };
    switch (column.kind) {
    case ValueKind::Integer: {
        SQLBIGINT n = 0;
        return fetch(SQL_C_SBIGINT, &n, 0) ? Value(n) : Value();
    }
    case ValueKind::Float: {
        double d = 0;
        return fetch(SQL_C_DOUBLE, &d, 0) ? Value(d) : Value();
    }
    case ValueKind::Date: {
        SQL_DATE_STRUCT d{};
        if (!fetch(SQL_C_TYPE_DATE, &d, sizeof d))
            return {};
        return Value::date({d.year, d.month, d.day, 0, 0, 0});
    }
    case ValueKind::Time: {
        SQL_TIME_STRUCT t{};
        if (!fetch(SQL_C_TYPE_TIME, &t, sizeof t))
            return {};
        return Value::time({0, 0, 0, t.hour, t.minute, t.second});
    }
    case ValueKind::DateTime: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!fetch(SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts))
            return {};
        return Value::dateTime({ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second});
    }
    case ValueKind::Decimal: {
        bool isNull = false;
        std::string text = readChunks(index, SQL_C_CHAR, isNull);
        if (isNull)
            return {};
        auto d = DecimalValue::parse(text);
        if (!d)
            throw Error("not a decimal number in column " + column.name + ": " + text, "22018", 0);
        return Value(*d);
    }
    case ValueKind::Null:
    case ValueKind::Text:
        break;
    }
    bool isNull = false;
    if (isBinary(static_cast<SQLSMALLINT>(column.sqlType))) {
        std::string bytes = readChunks(index, SQL_C_BINARY, isNull);
        return isNull ? Value() : Value(std::move(bytes));
    }
    std::string text = readChunks(index, SQL_C_CHAR, isNull);
    return isNull ? Value() : Value(std::move(text));
}

ResultSet Statement::readAll() {
    ResultSet result;
    result.columns = describe();
    if (result.columns.empty())
        return result;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA)
            break;
        check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
        Row row;
        row.reserve(result.columns.size());
        for (std::size_t i = 0; i < result.columns.size(); ++i)
            row.push_back(readValue(u16(i + 1), result.columns[i]));
        result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace zv::odbc::detail
