#pragma once

#include "odbc/connection.h"
#include "odbc/result.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// A statement with its values apart, as it runs; logText() writes it out for the list and log.txt
// with each value as an escaped SQL literal in place of its '?'.
struct BoundStatement {
    std::string sql;
    zv::odbc::Params params;

    bool empty() const { return sql.empty(); }
    std::string logText() const;
    std::int64_t run(zv::odbc::Connection& connection) const { return connection.exec(sql, params); }
};

// Runs `statement`; false when the database refused it. A lost connection, a deadlock and a lock
// wait time-out throw: they are no answer to the statement itself.
bool runRefusable(const std::function<void()>& statement);
// The same for a statement run on its own (no transaction open on `connection`), in a transaction of
// its own that a refusal rolls back whole (an array of values may have been applied in part): a
// deadlock or a lock wait time-out runs it again under the retry rule; a lost connection throws.
bool runRefusableAlone(zv::odbc::Connection& connection, const std::function<void()>& statement);

// A value as an SQL literal: null, a number as it is, text and dates quoted with quotes and
// backslashes escaped.
std::string sqlLiteral(const zv::odbc::Value& value);

// Columns put ahead of every row's own: each with its SQL value text ("now()", or "?" taking the
// next of params).
struct LeadingColumns {
    std::vector<std::string> names;
    std::vector<std::string> sqlValues;
    zv::odbc::Params params;
};

// The row insert statement: "insert into <target><gap>( <columns> ) values( <values> )", with
// one value group per row and every field bound with its own type, NULL as NULL. `gap` is the text
// between the target and the column list ("" or " ").
BoundStatement rowInsert(std::string_view target, std::string_view gap,
                         const std::vector<zv::odbc::Column>& columns, std::span<const zv::odbc::Row> rows,
                         const LeadingColumns& leading = {});

// The values of one row as rowInsert binds them: the leading columns' parameters, then the row's.
zv::odbc::Params rowParams(zv::odbc::Row row, const LeadingColumns& leading = {});

// The column names of a result, joined with ",".
std::string columnList(const std::vector<zv::odbc::Column>& columns);

} // namespace transfer
