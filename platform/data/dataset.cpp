/*
 * Keeps a query result in memory as a cursor over rows with browse, edit and insert states. It
 * reports changes through notifiers such as rowsReset, afterScroll, stateChanged, rowChanged and
 * fieldChanged. open and requery fill it through load from connection_->query. Navigation runs
 * checkBrowseMode first, which posts a modified pending row and cancels an unmodified one. Edits
 * change rows_ in place while original_ keeps the row for cancel, and post writes the row to
 * updateTable_ and then reads it back with refreshFromTable.
 */
#include "data/dataset.h"

#include <algorithm>

namespace zv::data {

void Dataset::setSql(std::string sql, Params params) {
    sql_ = std::move(sql);
    params_ = std::move(params);
}

void Dataset::open(std::string sql, Params params) {
    // Closes first, because open() does nothing on an active dataset and the new SQL would be
    // ignored.
    if (active())
        close();
    setSql(std::move(sql), std::move(params));
    open();
}

void Dataset::open() {
    if (active())
        return;
    load();
}

// Replaces columns and rows wholesale. The cursor goes to row 0, or to -1 when there are no rows,
// in which case eof_ is set as well as bof_.
void Dataset::load() {
    odbc::ResultSet result = connection_->query(sql_, params_);
    columns_ = std::move(result.columns);
    rows_ = std::move(result.rows);
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    setState(DatasetState::Browse);
    rowsReset.notify();
    afterScroll.notify();
}

void Dataset::close() {
    if (!active())
        return;
    // A pending edit or insert is discarded, not posted.
    if (state_ != DatasetState::Browse)
        cancel();
    columns_.clear();
    rows_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    setState(DatasetState::Inactive);
    rowsReset.notify();
}

void Dataset::requery() {
    requireActive();
    // Posts a modified pending row or cancels an unmodified one before reloading; if that post
    // throws, nothing is reloaded.
    checkBrowseMode();
    load();
}

void Dataset::requireActive() const {
    if (!active())
        throw DataError("Cannot perform this operation on a closed dataset");
}

void Dataset::setState(DatasetState state) {
    // stateChanged fires only on a real change.
    if (state_ == state)
        return;
    state_ = state;
    stateChanged.notify();
}

void Dataset::checkBrowseMode() {
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        // Fired before modified_ is read, so a handler that calls setField makes the row count as
        // modified and be posted.
        updateRecord.notify();
        if (modified_)
            post();
        else
            cancel();
    }
}

void Dataset::scrollTo(int row) {
    checkBrowseMode(); // cancelling an insert removes its row
    bof_ = eof_ = false;
    if (rows_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    // Out-of-range rows clamp, so row 7 of five rows becomes 4; afterScroll fires only when the
    // row actually changes.
    row = std::clamp(row, 0, recordCount() - 1);
    if (row != current_) {
        current_ = row;
        afterScroll.notify();
    }
}

void Dataset::first() {
    requireActive();
    scrollTo(0);
    // Set after scrolling because scrollTo clears both flags.
    bof_ = true;
}

void Dataset::last() {
    requireActive();
    scrollTo(recordCount() - 1);
    eof_ = true;
}

void Dataset::next() {
    requireActive();
    // On the last row, or at -1 on an empty dataset, the cursor stays and only eof_ is set; the
    // pending row is still resolved.
    if (current_ + 1 >= recordCount()) {
        checkBrowseMode();
        eof_ = true;
        return;
    }
    scrollTo(current_ + 1);
}

void Dataset::prior() {
    requireActive();
    if (current_ <= 0) {
        checkBrowseMode();
        bof_ = true;
        return;
    }
    scrollTo(current_ - 1);
}

void Dataset::moveTo(int row) {
    requireActive();
    // Unlike scrollTo, an out-of-range row is an error here.
    if (row < 0 || row >= recordCount())
        throw DataError("Row " + std::to_string(row) + " is outside the dataset");
    scrollTo(row);
}

bool Dataset::locate(std::string_view field, const Value& value) {
    return locate({{std::string(field), value}});
}

namespace {

// Numbers compare by value (3 finds 3.00), everything else by text form.
bool sameValue(const Value& stored, const Value& wanted, ValueKind kind) {
    // Decimal comparison is used only when both sides convert; otherwise the text forms must match
    // and both or neither be null.
    if (kind == ValueKind::Integer || kind == ValueKind::Decimal) {
        auto a = stored.toDecimal(), b = wanted.toDecimal();
        if (a && b)
            return *a == *b;
    }
    return stored.toText() == wanted.toText() && stored.isNull() == wanted.isNull();
}

} // namespace

bool Dataset::locate(const std::vector<std::pair<std::string, Value>>& fields) {
    requireActive();
    std::vector<std::pair<int, Value>> wanted;
    // Names are resolved first, so an unknown name throws DataError before any row is scanned.
    for (const auto& [name, value] : fields)
        wanted.emplace_back(fieldByName(name).index(), value);
    // The first matching row from the top wins; with no fields every row matches, so a nonempty
    // dataset goes to row 0.
    for (int row = 0; row < recordCount(); ++row) {
        bool match = true;
        for (const auto& [column, value] : wanted)
            match = match && sameValue(valueAt(row, column), value, columns_[column].kind);
        if (match) {
            scrollTo(row);
            return true;
        }
    }
    return false;
}

// Returns the first column whose name odbc::sameFieldName accepts.
std::optional<int> Dataset::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (odbc::sameFieldName(columns_[i].name, name))
            return static_cast<int>(i);
    return std::nullopt;
}

Field Dataset::field(int index) {
    if (index < 0 || index >= fieldCount())
        throw DataError("Field index " + std::to_string(index) + " out of range");
    return Field(*this, index);
}

Field Dataset::fieldByName(std::string_view name) {
    auto index = fieldIndex(name);
    if (!index)
        throw DataError("Field '" + std::string(name) + "' not found");
    return Field(*this, *index);
}

const Value& Dataset::valueAt(int row, int column) const {
    // Out-of-range cells return this shared null, so the returned reference stays valid.
    static const Value null;
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return null;
    return rows_[row][column];
}

void Dataset::setUpdateTable(std::string table, std::vector<std::string> keyColumns) {
    updateTable_ = std::move(table);
    keyColumns_ = std::move(keyColumns);
    // tableColumns_ is emptied whenever the table or its key columns change.
    tableColumns_.clear();
}

void Dataset::edit() {
    requireActive();
    // When already editing or inserting, nothing changes.
    if (state_ != DatasetState::Browse)
        return;
    // With no rows to edit, editing starts an insert instead.
    if (rows_.empty()) {
        append();
        return;
    }
    // This copy is what cancel puts back.
    original_ = rows_[current_];
    changed_.assign(columns_.size(), false);
    modified_ = false;
    setState(DatasetState::Edit);
}

void Dataset::append() {
    requireActive();
    // Resolves any pending row first, so only one row is pending at a time.
    checkBrowseMode();
    // The new row holds one default Value per column and becomes the current row at the end.
    rows_.emplace_back(columns_.size());
    original_.clear();
    changed_.assign(columns_.size(), false);
    modified_ = false;
    current_ = recordCount() - 1;
    bof_ = eof_ = false;
    rowsReset.notify();
    setState(DatasetState::Insert);
    afterScroll.notify();
}

Dataset::PendingRow Dataset::pending() const {
    // The snapshot feeds restorePending and exists only in edit or insert state.
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw DataError("Dataset not in edit or insert mode");
    return {state_, current_, rows_[current_], original_, changed_, modified_};
}

void Dataset::restorePending(const PendingRow& row) {
    // The row index must still exist; an inserted row that cancel erased is not recreated.
    if (row.row < 0 || row.row >= recordCount())
        throw DataError("The pending row is no longer in the dataset");
    current_ = row.row;
    rows_[current_] = row.values;
    original_ = row.original;
    changed_ = row.changed;
    modified_ = row.modified;
    if (state_ != row.state)
        setState(row.state);
    rowChanged.notify(current_);
}

void Dataset::cancel() {
    if (state_ == DatasetState::Insert) {
        rows_.erase(rows_.begin() + current_);
        // current_ keeps its index unless that passes the new last row. For example, an insert at
        // index 3 of four rows leaves current_ at 2, and current_ becomes -1 when no rows remain.
        current_ = std::min(current_, recordCount() - 1);
        bof_ = eof_ = rows_.empty();
        modified_ = false;
        rowsReset.notify();
        setState(DatasetState::Browse);
        afterScroll.notify();
    } else if (state_ == DatasetState::Edit) {
        // Puts back the copy taken by edit; in browse state cancel does nothing.
        rows_[current_] = original_;
        modified_ = false;
        setState(DatasetState::Browse);
        rowChanged.notify(current_);
    }
}

void Dataset::post() {
    requireActive();
    if (state_ == DatasetState::Browse)
        return;
    // As in checkBrowseMode, handlers run before modified_ is read.
    updateRecord.notify();
    // An insert is written even when no field was set; an unmodified edit only returns to browse.
    const bool write = state_ == DatasetState::Insert || modified_;
    if (write) {
        if (updateTable_.empty())
            throw DataError("The dataset has no table to write to");
        try {
            if (state_ == DatasetState::Insert)
                writeInsert();
            else
                writeUpdate();
        } catch (const odbc::Error& error) {
            // ODBC errors are rethrown as ofWrite's error; the state stays Edit or Insert, so the
            // row can be posted again.
            throw error.ofWrite();
        }
    }
    // Written: from here on a failure must not leave the row in insert state to be written twice.
    modified_ = false;
    setState(DatasetState::Browse);
    try {
        if (write)
            refreshFromTable();
    } catch (...) {
        rowChanged.notify(current_);
        throw;
    }
    rowChanged.notify(current_);
}

void Dataset::setField(int column, Value value) {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw DataError("Dataset not in edit or insert mode");
    // Changes the current row in place; in edit state original_ still holds the value for cancel.
    rows_[current_][column] = std::move(value);
    changed_[column] = true;
    modified_ = true;
    fieldChanged.notify(column);
}

} // namespace zv::data
