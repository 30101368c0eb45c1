/*
 * Builds and runs the SQL text of row inserts: rowInsert lays out one value group per row and
 * binds each field through rowParams, sqlLiteral and logText render the bound values into readable
 * text for messages, and runRefusable and runRefusableAlone split database errors into refusals
 * (returned as false) and faults that must travel up (rethrown).
 */
#include "row_insert.h"

#include "odbc/error.h"
#include "odbc/transaction_retry.h"

#include <iterator>

namespace transfer {

using zv::odbc::ValueKind;

// Numbers are written unquoted as toText gives them; every other kind falls through to the quoted
// form below.
std::string sqlLiteral(const zv::odbc::Value& value) {
    switch (value.kind()) {
    case ValueKind::Null:
        return "null";
    case ValueKind::Integer:
    case ValueKind::Decimal:
    case ValueKind::Float:
        return value.toText();
    default:
        break;
    }
    std::string out = "'";
    for (char ch : value.toText()) {
        if (ch == '\'' || ch == '\\')
            out += ch == '\'' ? '\'' : '\\';
        out += ch;
    }
    return out + "'";
}

// Each '?' takes the next parameter in order; any '?' beyond the parameter count stays as it is.
std::string BoundStatement::logText() const {
    std::string out;
    std::size_t next = 0;
    for (char ch : sql) {
        if (ch == '?' && next < params.size())
            out += sqlLiteral(params[next++]);
        else
            out += ch;
    }
    return out;
}

bool runRefusable(const std::function<void()>& statement) {
    try {
        statement();
        return true;
    } catch (const zv::odbc::Error& error) {
        // Passing empty retry options, so only what isRetryable counts under its defaults is
        // rethrown with lost connections.
        if (error.connectionLost() || zv::odbc::isRetryable(error, {}))
            throw;
        return false;
    }
}

bool runRefusableAlone(zv::odbc::Connection& connection, const std::function<void()>& statement) {
    return zv::odbc::withRetry({}, [&](int) {
        // A fresh transaction for every attempt, so a retry after a deadlock starts from nothing
        // the failed attempt applied.
        zv::odbc::Transaction transaction(connection);
        if (!runRefusable(statement))
            return false; // rolled back with whatever it applied before it was refused
        transaction.commit();
        return true;
    });
}

std::string columnList(const std::vector<zv::odbc::Column>& columns) {
    std::string out;
    for (const auto& column : columns) {
        if (!out.empty())
            out += ',';
        out += column.name;
    }
    return out;
}

// Example: leading names {上传IP} with value "?", columns a,b and two rows give "insert into T(
// 上传IP,a,b ) values( ?,?,? ),( ?,?,? )" with parameters ip,a1,b1,ip,a2,b2.
BoundStatement rowInsert(std::string_view target, std::string_view gap,
                         const std::vector<zv::odbc::Column>& columns, std::span<const zv::odbc::Row> rows,
                         const LeadingColumns& leading) {
    BoundStatement statement;
    std::string names;
    std::string group;
    for (const auto& name : leading.names)
        names += name + ',';
    for (const auto& value : leading.sqlValues)
        group += value + ',';
    names += columnList(columns);
    for (std::size_t i = 0; i < columns.size(); ++i)
        group += i == 0 ? "?" : ",?";
    // With no columns the group holds only the leading values, each followed by a comma; the last
    // comma is dropped, and names below likewise.
    if (columns.empty() && !group.empty())
        group.pop_back();
    if (!names.empty() && names.back() == ',')
        names.pop_back();

    statement.sql = "insert into " + std::string(target) + std::string(gap) + "( " + names + " ) values";
    // The reserve assumes each row has as many values as there are columns.
    statement.params.reserve(rows.size() * (columns.size() + leading.params.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        statement.sql += (r == 0 ? "( " : ",( ") + group + " )";
        auto values = rowParams(rows[r], leading);
        std::move(values.begin(), values.end(), std::back_inserter(statement.params));
    }
    return statement;
}

// The row is taken by value so its values can be moved into the result rather than copied again.
zv::odbc::Params rowParams(zv::odbc::Row row, const LeadingColumns& leading) {
    zv::odbc::Params params;
    params.reserve(leading.params.size() + row.size());
    params.insert(params.end(), leading.params.begin(), leading.params.end());
    params.insert(params.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
    return params;
}

} // namespace transfer
