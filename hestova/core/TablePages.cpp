#include "TablePages.h"

namespace hestova {

TablePages::TablePages(zv::odbc::Connection& connection, const std::string& table, int pageRows)
    : connection_(connection), table_(table), pageRows_(pageRows) {
    const zv::odbc::ResultSet keys = connection_.query(
        "select column_name from information_schema.key_column_usage "
        "where table_schema = database() and table_name = ? and constraint_name = 'PRIMARY' "
        "order by ordinal_position",
        {zv::odbc::Value(table)});
    for (const zv::odbc::Row& key : keys.rows)
        keys_.push_back(key[0].toText());
}

bool TablePages::next() {
    if (done_)
        return false;
    std::string sql = "select * from " + zv::odbc::quoteIdentifier(table_);
    zv::odbc::Params params;
    if (keys_.empty()) {
        sql += " limit " + std::to_string(pageRows_) + " offset ?";
        params.push_back(zv::odbc::Value(offset_));
    } else {
        std::string keys, marks;
        for (const std::string& key : keys_) {
            keys += (keys.empty() ? "" : ",") + zv::odbc::quoteIdentifier(key);
            marks += marks.empty() ? "?" : ",?";
        }
        if (!first_)
            sql += " where (" + keys + ") > (" + marks + ")";
        sql += " order by " + keys + " limit " + std::to_string(pageRows_);
        params = after_;
    }
    page_ = connection_.query(sql, params);
    first_ = false;
    offset_ += static_cast<std::int64_t>(page_.rows.size());
    done_ = page_.rows.size() < static_cast<std::size_t>(pageRows_);
    if (!done_ && !keys_.empty()) {
        after_.clear();
        for (const std::string& key : keys_)
            after_.push_back(page_.rows.back()[*page_.columnIndex(key)]);
    }
    return true;
}

} // namespace hestova
