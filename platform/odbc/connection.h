#pragma once

#include "odbc/result.h"
#include "odbc/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::odbc {

// Values for the statement's `?` placeholders, in order. They never become part of the SQL text.
using Params = std::vector<Value>;

// One ODBC connection through the unixODBC driver manager. Statements and column names cross as
// UTF-16 (wide calls), text values as UTF-8 on a utf8mb4 connection; UTF-8 everywhere at this interface.
// Every failing call throws odbc::Error with the driver's message and SQLSTATE.
// Not thread-safe: one connection belongs to one thread at a time.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::string_view connectionString) { open(connectionString); }
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "DSN=food;UID=root;PWD=..." or "Driver=...;SERVER=...;..."; build it with connectionString().
    // Closes a connection that is already open first.
    void open(std::string_view connectionString, int loginTimeoutSeconds = 15);
    void close() noexcept;
    bool isOpen() const { return dbc_ != nullptr; }

    // Runs a statement; returns the rows it changed (-1 when the driver cannot tell).
    std::int64_t exec(std::string_view sql, const Params& params = {});
    // Runs a query and reads its whole (first) result.
    ResultSet query(std::string_view sql, const Params& params = {});
    // The first column of the first row; nullopt when there is no row.
    std::optional<Value> queryValue(std::string_view sql, const Params& params = {});
    // The text form of the first column of the first row; "" when there is no row or it is NULL.
    std::string queryText(std::string_view sql, const Params& params = {});
    // The key the last insert on this connection generated (AUTO_INCREMENT).
    std::int64_t lastInsertId();

    // Manual transaction: begin() switches autocommit off until commit() or rollback().
    // Prefer the Transaction guard below.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

private:
    friend class PreparedStatement;
    // The open connection's handle; throws when it is not open.
    void* handle() const;
    void endTransaction(bool commit);
    void* dbc_ = nullptr;
    bool inTransaction_ = false;
};

// Begins a transaction; rolls it back on destruction unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& connection) : connection_(connection) { connection_.begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool done_ = false;
};

// Builds "KEY={value};..." with every value braced, so a password holding ';' or '}' stays one value.
std::string connectionString(const std::vector<std::pair<std::string, std::string>>& attributes);

// A table or column name as an identifier in a statement: `name`, a backquote in it doubled. For names
// that come from the database's own lists, never from input.
std::string quoteIdentifier(std::string_view name);

} // namespace zv::odbc
