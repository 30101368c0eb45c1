#include "VoucherSearch.h"

#include "TextForms.h"

namespace hestova::workflows {
namespace {

// Text for a LIKE pattern that finds it literally anywhere.
QString likeContaining(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == '\\' || c == '%' || c == '_')
            escaped += '\\';
        escaped += c;
    }
    return '%' + escaped + '%';
}

} // namespace

void Statement::add(const QString& condition, zv::odbc::Value value) {
    sql += condition.toStdString();
    params.push_back(std::move(value));
}

Statement listStatement(const WeighingStep& step, const QString& branch) {
    return {std::string("select * from ") + step.listView + " where 分厂=?", {qv(branch)}};
}

void addVoucherCondition(Statement& statement, const WeighingStep& step, const QString& condition,
                         const QString& value) {
    const QString item = condition.trimmed();
    const QString text = value.trimmed();
    if (item.isEmpty() || text.isEmpty())
        return;
    if (item == "凭证号")
        statement.add(" and 凭证号=?", zv::odbc::Value(static_cast<qint64>(text.toLongLong())));
    else if (item == step.nameCondition)
        statement.add(QString(" and %1 like ?").arg(step.nameColumn), qv(likeContaining(text)));
}

} // namespace hestova::workflows
