#include "odbc/connection.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"
#include "odbc/statement.h"
#include "odbc/wide.h"

#include <cctype>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdexcept>

namespace zv::odbc {

using detail::check;

namespace {

// Text values cross as UTF-8, so the driver must talk utf8mb4 whatever the data source says.
std::string withUtf8(std::string_view connectionString) {
    std::string out(connectionString);
    std::string lower = out;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find("charset=") == std::string::npos) {
        if (!out.empty() && out.back() != ';')
            out += ';';
        out += "CHARSET=utf8mb4;";
    }
    return out;
}

} // namespace

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept
    : dbc_(std::exchange(other.dbc_, nullptr)), inTransaction_(std::exchange(other.inTransaction_, false)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        dbc_ = std::exchange(other.dbc_, nullptr);
        inTransaction_ = std::exchange(other.inTransaction_, false);
    }
    return *this;
}

void Connection::open(std::string_view connectionString, int loginTimeoutSeconds) {
    close();
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV env = detail::environment();
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    auto text = detail::toWide(withUtf8(connectionString));
    SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    try {
        check(rc, SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw;
    }
    dbc_ = dbc;
}

void Connection::close() noexcept {
    if (dbc_ == nullptr)
        return;
    if (inTransaction_)
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
    inTransaction_ = false;
}

namespace {
SQLHDBC handleOf(void* dbc) {
    if (dbc == nullptr)
        throw Error("the database connection is not open", "08003", 0);
    return static_cast<SQLHDBC>(dbc);
}
} // namespace

void* Connection::handle() const {
    return handleOf(dbc_);
}

std::int64_t Connection::exec(std::string_view sql, const Params& params) {
    detail::Statement statement(handleOf(dbc_));
    statement.execute(sql, params);
    return statement.rowCount();
}

ResultSet Connection::query(std::string_view sql, const Params& params) {
    detail::Statement statement(handleOf(dbc_));
    statement.execute(sql, params);
    return statement.readAll();
}

std::optional<Value> Connection::queryValue(std::string_view sql, const Params& params) {
    ResultSet result = query(sql, params);
    if (result.rows.empty() || result.rows.front().empty())
        return std::nullopt;
    return result.rows.front().front();
}

std::string Connection::queryText(std::string_view sql, const Params& params) {
    auto value = queryValue(sql, params);
    return value ? value->toText() : std::string();
}

std::int64_t Connection::lastInsertId() {
    return queryValue("select last_insert_id()")->toInteger().value_or(0);
}

void Connection::begin() {
    SQLHDBC dbc = handleOf(dbc_);
    if (inTransaction_)
        throw std::logic_error("a transaction is already running on this connection");
    check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc, "begin transaction");
    inTransaction_ = true;
}

void Connection::endTransaction(bool commit) {
    SQLHDBC dbc = handleOf(dbc_);
    if (!inTransaction_)
        throw std::logic_error("no transaction is running on this connection");
    inTransaction_ = false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLRETURN restore =
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    check(rc, SQL_HANDLE_DBC, dbc, commit ? "commit" : "rollback");
    check(restore, SQL_HANDLE_DBC, dbc, "autocommit");
}

void Connection::commit() {
    endTransaction(true);
}
void Connection::rollback() {
    endTransaction(false);
}

Transaction::~Transaction() {
    if (done_ || !connection_.inTransaction())
        return;
    try {
        connection_.rollback();
    } catch (const std::exception&) {
        // The server rolls back on its own when the connection is gone.
    }
}

void Transaction::commit() {
    done_ = true;
    connection_.commit();
}

std::string connectionString(const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string out;
    for (const auto& [key, value] : attributes) {
        out += key + "={";
        for (char c : value) {
            out += c;
            if (c == '}')
                out += '}';
        }
        out += "};";
    }
    return out;
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "`";
    for (char c : name) {
        out += c;
        if (c == '`')
            out += '`';
    }
    return out + "`";
}

} // namespace zv::odbc
