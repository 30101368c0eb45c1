#include "odbc/prepared_statement.h"

#include "odbc/statement.h"

namespace zv::odbc {

PreparedStatement::PreparedStatement(Connection& connection, std::string_view sql)
    : statement_(std::make_unique<detail::Statement>(connection.handle())) {
    statement_->prepare(sql);
}

PreparedStatement::~PreparedStatement() = default;
PreparedStatement::PreparedStatement(PreparedStatement&&) noexcept = default;
PreparedStatement& PreparedStatement::operator=(PreparedStatement&&) noexcept = default;

std::int64_t PreparedStatement::exec(const Params& params) {
    return statement_->executePrepared(params);
}

ResultSet PreparedStatement::query(const Params& params) {
    statement_->executePrepared(params);
    return statement_->readAll();
}

} // namespace zv::odbc
