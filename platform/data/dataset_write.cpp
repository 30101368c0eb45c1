// Writing a dataset's changes back to its base table, always with the values as bound parameters.
#include "data/dataset.h"

#include <algorithm>

namespace zv::data {
namespace {

// Names come from the program's own statements and the server's result descriptions, never from input.
std::string identifier(std::string_view name) {
    // Wraps a name in backticks and doubles any backtick inside it, so a`b becomes `a``b`.
    std::string out = "`";
    for (char c : name)
        out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// Each key pair adds "name = ?", joined by "and". Its value is pushed onto params in the same
// order, so the marks and the values line up. For example {{"编号", 2}} gives " where `编号` = ?" and
// params [2].
std::string whereClause(const std::vector<std::pair<std::string, Value>>& key, Params& params) {
    std::string sql;
    for (const auto& [name, value] : key) {
        sql += sql.empty() ? " where " : " and ";
        sql += identifier(name) + " = ?";
        params.push_back(value);
    }
    return sql;
}

const char* const kRowNotFound =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

} // namespace

// The table's column names are read once, with a statement that matches no rows but still
// describes the columns, and then kept. Insert and update use them to leave out query columns the
// table does not have.
const std::vector<std::string>& Dataset::tableColumns() {
    if (tableColumns_.empty()) {
        for (const odbc::Column& c :
             connection_->query("select * from " + identifier(updateTable_) + " where 1 = 0").columns)
            tableColumns_.push_back(c.name);
    }
    return tableColumns_;
}

// Builds the key from the named key columns in the given row, using the query's own spelling of
// each name. It throws when no key columns are set, when a key column is not in the query, or when
// a key value is NULL, so no where clause is built with a key value missing.
std::vector<std::pair<std::string, Value>> Dataset::keyOf(const odbc::Row& row) const {
    if (keyColumns_.empty())
        throw DataError("The table " + updateTable_ + " has no key columns set");
    std::vector<std::pair<std::string, Value>> key;
    for (const std::string& name : keyColumns_) {
        auto index = fieldIndex(name);
        if (!index)
            throw DataError("Key field '" + name + "' not found");
        if (row[*index].isNull())
            throw DataError("The row has no value in its key field '" + name + "'");
        key.emplace_back(columns_[*index].name, row[*index]);
    }
    return key;
}

// Only columns that a field set since append() and that exist in the table are inserted. Any other
// column is left out, so the table's defaults fill it.
void Dataset::writeInsert() {
    const auto& inTable = tableColumns();
    std::string names, marks;
    Params params;
    for (int i = 0; i < fieldCount(); ++i) {
        const std::string& name = columns_[i].name;
        bool belongs =
            std::ranges::any_of(inTable, [&](const auto& c) { return odbc::sameFieldName(c, name); });
        if (!changed_[i] || !belongs)
            continue;
        names += (names.empty() ? "" : ", ") + identifier(name);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(rows_[current_][i]);
    }
    connection_->exec("insert into " + identifier(updateTable_) + " (" + names + ") values (" + marks + ")",
                      params);
    // The generated key is read back only with exactly one key column that the row still holds as
    // NULL; a key the user typed is kept.
    if (keyColumns_.size() == 1) {
        auto key = fieldIndex(keyColumns_.front());
        if (key && rows_[current_][*key].isNull())
            rows_[current_][*key] = Value(connection_->lastInsertId());
    }
}

// A column is written only when a field set it, it is in the table, and its value now differs from
// original_. When nothing differs, no statement is sent.
void Dataset::writeUpdate() {
    const auto& inTable = tableColumns();
    std::string assignments;
    Params params;
    for (int i = 0; i < fieldCount(); ++i) {
        const std::string& name = columns_[i].name;
        bool belongs =
            std::ranges::any_of(inTable, [&](const auto& c) { return odbc::sameFieldName(c, name); });
        if (!changed_[i] || !belongs || rows_[current_][i] == original_[i])
            continue;
        assignments += (assignments.empty() ? "" : ", ") + identifier(name) + " = ?";
        params.push_back(rows_[current_][i]);
    }
    if (assignments.empty())
        return;
    Params keyParams;
    // The key comes from original_, so a row whose key column was edited is still found by its
    // stored key. The key values follow the assignment values in params, in the order of the
    // marks.
    std::string where = whereClause(keyOf(original_), keyParams);
    params.insert(params.end(), keyParams.begin(), keyParams.end());
    // A nonzero count of changed rows means the update found the row.
    if (connection_->exec("update " + identifier(updateTable_) + " set " + assignments + where, params) != 0)
        return;
    // The server counts changed rows only: no change is fine, a vanished row is not.
    if (connection_->queryText("select count(*) from " + identifier(updateTable_) + where, keyParams) == "0")
        throw DataError(kRowNotFound);
}

// Reads the posted row back by its key (after an insert, the generated one) and copies every table
// column the query also has. Computed query columns keep their values. With no usable key, or not
// exactly one row found, the row stays as posted.
void Dataset::refreshFromTable() {
    Params params;
    std::string where;
    try {
        where = whereClause(keyOf(rows_[current_]), params);
    } catch (const DataError&) {
        return; // no key to find the row by: keep the values as posted
    }
    odbc::ResultSet fresh = connection_->query("select * from " + identifier(updateTable_) + where, params);
    if (fresh.rows.size() != 1)
        return;
    for (std::size_t i = 0; i < fresh.columns.size(); ++i)
        if (auto column = fieldIndex(fresh.columns[i].name))
            rows_[current_][*column] = fresh.rows[0][i];
}

// In the edit state the key comes from original_, so pending edits to key fields do not change
// which row it names.
std::vector<std::pair<std::string, Value>> Dataset::currentKey() const {
    requireActive();
    if (rows_.empty())
        throw DataError("Cannot perform this operation on an empty dataset");
    return keyOf(state_ == DatasetState::Edit ? original_ : rows_[current_]);
}

// In the edit state the edits are cancelled first, so the delete uses the row's stored values.
void Dataset::remove() {
    requireActive();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (rows_.empty())
        throw DataError("Cannot perform this operation on an empty dataset");
    if (state_ == DatasetState::Edit)
        cancel();
    if (updateTable_.empty())
        throw DataError("The dataset has no table to write to");
    Params params;
    std::string where = whereClause(keyOf(rows_[current_]), params);
    try {
        connection_->exec("delete from " + identifier(updateTable_) + where, params);
    } catch (const odbc::Error& error) {
        // The database error is rethrown marked as having ended a write.
        throw error.ofWrite();
    }
    rows_.erase(rows_.begin() + current_);
    // The next row takes the removed row's place. Removing the last of 4 rows (index 3) makes
    // index 2 current, and removing the only row leaves -1.
    current_ = std::min(current_, recordCount() - 1);
    bof_ = eof_ = rows_.empty();
    rowsReset.notify();
    afterScroll.notify();
}

} // namespace zv::data
