#pragma once

#include "data/signal.h"
#include "odbc/connection.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::data {

using odbc::DateTime;
using odbc::DecimalValue;
using odbc::Params;
using odbc::Value;
using odbc::ValueKind;

// A misuse of a dataset or a value that does not fit its field; what() is shown to the user.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that is not a value of its field's kind ("'abc' is not a valid decimal value").
class ConversionError : public DataError {
public:
    ConversionError(std::string text, ValueKind kind, std::string field);
    const std::string& text() const { return text_; }
    ValueKind kind() const { return kind_; }
    const std::string& field() const { return field_; }

private:
    std::string text_;
    ValueKind kind_;
    std::string field_;
};

enum class DatasetState { Inactive, Browse, Edit, Insert };

class Dataset;

// One column of the dataset's current row. Reading a dataset without a current row gives NULL.
class Field {
public:
    const std::string& name() const;
    ValueKind kind() const;
    int index() const { return column_; }

    const Value& value() const;
    bool isNull() const { return value().isNull(); }
    std::string asText() const { return value().toText(); } // the text form of odbc::Value
    std::int64_t asInteger() const;                         // NULL gives 0
    DecimalValue asDecimal() const;                         // NULL gives 0
    std::optional<DateTime> asDateTime() const;             // NULL gives nullopt
    // Values that do not convert throw DataError.

    // Changing a field needs the edit or insert state.
    void setValue(Value value);
    // Converts text to the field's kind; the empty text is NULL for every kind but text.
    void setText(std::string_view text);
    void clear() { setValue(Value()); }

private:
    friend class Dataset;
    Field(Dataset& dataset, int column) : dataset_(&dataset), column_(column) {}
    Dataset* dataset_;
    int column_;
};

// The rows of one query, a current row, and changes written back to one base table, as the windows
// use their queries: open with parameters, move, read fields by name, edit/append/post/cancel/remove.
// Moving to another row (or requerying) while editing posts a modified row first and cancels an
// unmodified one. Not thread-safe; it belongs to the GUI thread that owns its window.
class Dataset {
public:
    explicit Dataset(odbc::Connection& connection) : connection_(&connection) {}
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    odbc::Connection& connection() const { return *connection_; }

    // Statement and parameter values for the next open().
    void setSql(std::string sql, Params params = {});
    const std::string& sql() const { return sql_; }
    const Params& params() const { return params_; }

    void open();
    void open(std::string sql, Params params = {});
    void close();
    void requery(); // runs the statement again; the first row becomes current
    bool active() const { return state_ != DatasetState::Inactive; }
    DatasetState state() const { return state_; }

    int recordCount() const { return static_cast<int>(rows_.size()); }
    int recNo() const { return current_; } // index of the current row, -1 when there is none
    bool isEmpty() const { return rows_.empty(); }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();  // past the last row: stays there and eof() becomes true
    void prior(); // before the first row: stays there and bof() becomes true
    void moveTo(int row);
    // Makes the first row whose fields hold these values current (numbers compare by value, anything
    // else by text form; NULL finds NULL); false, and no move, when there is none.
    bool locate(std::string_view field, const Value& value);
    bool locate(const std::vector<std::pair<std::string, Value>>& fields);

    const std::vector<odbc::Column>& columns() const { return columns_; }
    int fieldCount() const { return static_cast<int>(columns_.size()); }
    std::optional<int> fieldIndex(std::string_view name) const;
    Field field(int index);
    Field fieldByName(std::string_view name); // throws DataError when there is no such field
    // Any row, as shown (the current row shows its pending changes).
    const Value& valueAt(int row, int column) const;

    // Where post() and remove() write: a table and the columns that identify a row in it. With one key
    // column that the insert leaves NULL, the key the server generated is read back. Their database
    // errors are marked as having ended a write (odbc::Error::endedWrite).
    void setUpdateTable(std::string table, std::vector<std::string> keyColumns);

    void edit();   // on an empty dataset: append()
    void append(); // a new row at the end, all NULL
    void post();
    void cancel();
    void remove(); // deletes the current row from the table (in insert state: cancel())
    // The key columns' values of the current row as stored (those remove() deletes by).
    std::vector<std::pair<std::string, Value>> currentKey() const;
    bool modified() const { return modified_; }

    // The row being edited or inserted with everything post() needs to write it. A caller that posts
    // inside a transaction puts the row back with restorePending() when the transaction was rolled
    // back, so that the same row can be posted again (or cancelled).
    struct PendingRow {
        DatasetState state = DatasetState::Inactive;
        int row = -1;
        odbc::Row values;
        odbc::Row original;
        std::vector<bool> changed;
        bool modified = false;
    };
    PendingRow pending() const;
    // Only for the row pending() was taken of, with no other row moved, added or removed since.
    void restorePending(const PendingRow& row);

    Signal<> stateChanged;
    Signal<> afterScroll;     // another row became current (also after open, requery and remove)
    Signal<> rowsReset;       // rows were read, closed, added or removed
    Signal<int> rowChanged;   // a row's values changed (post, cancel)
    Signal<int> fieldChanged; // a field of the current row changed (column index)
    Signal<> updateRecord;    // bound editors hand over pending text (before post and before leaving the row)

private:
    friend class Field;
    void load();
    void requireActive() const;
    void setState(DatasetState state);
    void checkBrowseMode();
    void scrollTo(int row);
    void setField(int column, Value value);
    void writeInsert();
    void writeUpdate();
    void refreshFromTable();
    std::vector<std::pair<std::string, Value>> keyOf(const odbc::Row& row) const;
    const std::vector<std::string>& tableColumns();

    odbc::Connection* connection_;
    std::string sql_;
    Params params_;
    std::vector<odbc::Column> columns_;
    std::vector<odbc::Row> rows_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    DatasetState state_ = DatasetState::Inactive;

    odbc::Row original_;        // the current row before edit()
    std::vector<bool> changed_; // per column, set by the fields since edit()/append()
    bool modified_ = false;

    std::string updateTable_;
    std::vector<std::string> keyColumns_;
    std::vector<std::string> tableColumns_;
};

} // namespace zv::data
