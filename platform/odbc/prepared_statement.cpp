/*
 * Keeps a statement prepared on its connection's present handle. Each run goes through
 * Connection::run, and preparedOn prepares the statement anew whenever the connection's generation
 * differs from the one it was prepared under. Exec and execBatch pass Rerun::UnlessItMayHaveRun so
 * a write is not done twice; preparing and query pass Rerun::Always.
 */
#include "odbc/prepared_statement.h"

#include "odbc/statement.h"

namespace zv::odbc {

PreparedStatement::PreparedStatement(Connection& connection, std::string_view sql)
    : connection_(&connection), sql_(sql) {
    connection_->run(
        [&](void* dbc) {
            preparedOn(dbc);
            return 0;
        },
        Connection::Rerun::Always);
}

PreparedStatement::~PreparedStatement() {
    release();
}

PreparedStatement::PreparedStatement(PreparedStatement&&) noexcept = default;

PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept {
    if (this != &other) {
        // The old statement is freed on this object's own connection before the other's is taken.
        release();
        connection_ = other.connection_;
        sql_ = std::move(other.sql_);
        generation_ = other.generation_;
        statement_ = std::move(other.statement_);
    }
    return *this;
}

// Freeing the handle may talk to the server: not while the connection's keep-awake ping does.
void PreparedStatement::release() noexcept {
    if (!statement_)
        return;
    Connection::InUse inUse(*connection_);
    statement_.reset();
}

detail::Statement& PreparedStatement::preparedOn(void* dbc) {
    if (!statement_ || generation_ != connection_->generation_) {
        // The old statement belongs to an earlier handle, so it is dropped before preparing on the
        // new one; if prepare throws, statement_ stays empty and the next run prepares again.
        statement_.reset();
        auto statement = std::make_unique<detail::Statement>(static_cast<SQLHDBC>(dbc));
        statement->prepare(sql_);
        statement_ = std::move(statement);
        generation_ = connection_->generation_;
    }
    return *statement_;
}

std::int64_t PreparedStatement::exec(const Params& params) {
    return connection_->run([&](void* dbc) { return preparedOn(dbc).executePrepared(params); },
                            Connection::Rerun::UnlessItMayHaveRun);
}

std::int64_t PreparedStatement::execBatch(std::span<const Params> sets) {
    // An empty batch returns 0 without touching the connection.
    if (sets.empty())
        return 0;
    return connection_->run([&](void* dbc) { return preparedOn(dbc).executePrepared(sets); },
                            Connection::Rerun::UnlessItMayHaveRun);
}

ResultSet PreparedStatement::query(const Params& params) {
    return connection_->run(
        [&](void* dbc) {
            detail::Statement& statement = preparedOn(dbc);
            statement.executePrepared(params);
            return statement.readAll();
        },
        Connection::Rerun::Always);
}

} // namespace zv::odbc
