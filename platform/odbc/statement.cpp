#include "odbc/statement.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"
#include "odbc/wide.h"

#include <algorithm>
#include <deque>
#include <sqlext.h>
#include <sqlucode.h>
#include <variant>

namespace zv::odbc::detail {

// Parameter storage that must stay in place from binding until execution.
struct Statement::Buffers {
    struct Slot {
        std::variant<std::monostate, std::string, SQLBIGINT, double, SQL_DATE_STRUCT, SQL_TIME_STRUCT,
                     SQL_TIMESTAMP_STRUCT>
            data;
        SQLLEN indicator = 0;
    };
    std::deque<Slot> slots;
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

void Statement::bind(const Params& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i];
        auto& slot = buffers_->slots.emplace_back();
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 1;
        SQLSMALLINT digits = 0;
        SQLPOINTER data = nullptr;
        SQLLEN capacity = 0;
        switch (v.kind()) {
        case ValueKind::Null:
            slot.indicator = SQL_NULL_DATA;
            break;
        case ValueKind::Text: {
            // Text crosses as UTF-8 (the connection's character set is utf8mb4): the driver's wide
            // conversions miscount CJK text.
            auto& t = slot.data.emplace<std::string>(v.text());
            cType = SQL_C_CHAR;
            sqlType = SQL_VARCHAR;
            size = std::max<SQLULEN>(t.size(), 1);
            data = t.data();
            capacity = slot.indicator = static_cast<SQLLEN>(t.size());
            break;
        }
        case ValueKind::Integer:
            data = &slot.data.emplace<SQLBIGINT>(v.integer());
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            size = 19;
            break;
        case ValueKind::Decimal: {
            auto& t = slot.data.emplace<std::string>(v.decimal().toString());
            auto dot = t.find('.');
            digits = static_cast<SQLSMALLINT>(dot == std::string::npos ? 0 : t.size() - dot - 1);
            cType = SQL_C_CHAR;
            sqlType = SQL_DECIMAL;
            size = std::max<SQLULEN>(t.size(), 1);
            data = t.data();
            capacity = slot.indicator = static_cast<SQLLEN>(t.size());
            break;
        }
        case ValueKind::Float:
            data = &slot.data.emplace<double>(v.floating());
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
            break;
        case ValueKind::Date: {
            DateTime d = v.dateTimeParts();
            data = &slot.data.emplace<SQL_DATE_STRUCT>(SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(d.year),
                                                                       static_cast<SQLUSMALLINT>(d.month),
                                                                       static_cast<SQLUSMALLINT>(d.day)});
            cType = SQL_C_TYPE_DATE;
            sqlType = SQL_TYPE_DATE;
            size = 10;
            break;
        }
        case ValueKind::Time: {
            DateTime t = v.dateTimeParts();
            data = &slot.data.emplace<SQL_TIME_STRUCT>(
                SQL_TIME_STRUCT{u16(t.hour), u16(t.minute), u16(t.second)});
            cType = SQL_C_TYPE_TIME;
            sqlType = SQL_TYPE_TIME;
            size = 8;
            break;
        }
        case ValueKind::DateTime: {
            DateTime dt = v.dateTimeParts();
            data = &slot.data.emplace<SQL_TIMESTAMP_STRUCT>(
                SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(dt.year), u16(dt.month), u16(dt.day),
                                     u16(dt.hour), u16(dt.minute), u16(dt.second), 0});
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            size = 19;
            break;
        }
        }
        check(SQLBindParameter(stmt_, u16(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, digits, data,
                               capacity, &slot.indicator),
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
