/*
 * Reads a table one page at a time by keyset paging. The constructor learns the primary-key
 * columns from information_schema and builds the select list from a zero-row probe of the table.
 * Each next() runs one query ordered by those keys and starts after the key of the last row of the
 * page before. A table without a key is read in one query. page() or takePage() hands out the rows
 * of the latest call.
 */
#include "TablePages.h"

namespace hestova {

TablePages::TablePages(zv::odbc::Connection& connection, const std::string& table, int pageRows)
    : connection_(connection), table_(table), pageRows_(pageRows) {
    // The key columns come in ordinal order, so the row comparison and the order by in next()
    // follow the key as declared.
    const zv::odbc::ResultSet keys = connection_.query(
        "select column_name from information_schema.key_column_usage "
        "where table_schema = database() and table_name = ? and constraint_name = 'PRIMARY' "
        "order by ordinal_position",
        {zv::odbc::Value(table)});
    for (const zv::odbc::Row& key : keys.rows)
        keys_.push_back(key[0].toText());
    const zv::odbc::ResultSet shape =
        connection_.query("select * from " + zv::odbc::quoteIdentifier(table_) + " limit 0");
    for (const zv::odbc::Column& column : shape.columns) {
        const std::string name = zv::odbc::quoteIdentifier(column.name);
        const bool time = column.kind == zv::odbc::ValueKind::Date ||
                          column.kind == zv::odbc::ValueKind::Time ||
                          column.kind == zv::odbc::ValueKind::DateTime;
        // Date and time columns are cast to text under an alias of their own quoted name, so
        // columnIndex in next() still finds a key column by its name.
        columns_ += (columns_.empty() ? "" : ",") + (time ? "cast(" + name + " as char) as " + name : name);
    }
}

bool TablePages::next() {
    if (done_)
        return false;
    std::string sql = "select " + columns_ + " from " + zv::odbc::quoteIdentifier(table_);
    if (keys_.empty()) {
        page_ = connection_.query(sql);
        done_ = true;
        return true;
    }
    std::string keys, marks;
    for (const std::string& key : keys_) {
        keys += (keys.empty() ? "" : ",") + zv::odbc::quoteIdentifier(key);
        marks += marks.empty() ? "?" : ",?";
    }
    if (!after_.empty())
        sql += " where (" + keys + ") > (" + marks + ")";
    sql += " order by " + keys + " limit " + std::to_string(pageRows_);
    page_ = connection_.query(sql, after_);
    // With 5000 rows per page, a full page of 5000 keeps its last key and reading goes on; any
    // shorter page, even an empty one, is the last. A table of exactly 10000 rows thus takes a
    // third call that returns an empty page.
    done_ = page_.rows.size() < static_cast<std::size_t>(pageRows_);
    if (!done_) {
        after_.clear();
        for (const std::string& key : keys_)
            after_.push_back(page_.rows.back()[*page_.columnIndex(key)]);
    }
    return true;
}

} // namespace hestova
