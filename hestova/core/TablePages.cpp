#include "TablePages.h"

namespace hestova {
namespace {

constexpr int kPageRows = 5000;

} // namespace

TablePages::TablePages(zv::odbc::Connection& connection, const std::string& table)
    : connection_(connection), table_(table) {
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
    if (!keys_.empty()) {
        std::string keys, marks;
        for (const std::string& key : keys_) {
            keys += (keys.empty() ? "" : ",") + zv::odbc::quoteIdentifier(key);
            marks += marks.empty() ? "?" : ",?";
        }
        if (!first_)
            sql += " where (" + keys + ") > (" + marks + ")";
        sql += " order by " + keys + " limit " + std::to_string(kPageRows);
    }
    page_ = connection_.query(sql, first_ ? zv::odbc::Params() : after_);
    first_ = false;
    done_ = keys_.empty() || page_.rows.size() < static_cast<std::size_t>(kPageRows);
    if (!done_) {
        after_.clear();
        for (const std::string& key : keys_)
            after_.push_back(page_.rows.back()[*page_.columnIndex(key)]);
    }
    return true;
}

} // namespace hestova
