#include "VoucherSearch.h"

#include "LikePattern.h"
#include "TextForms.h"
#include "WindowButtons.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::workflows {
namespace {

const QString kAllBranches = QStringLiteral("所有");

} // namespace

void Statement::add(const QString& condition, zv::odbc::Value value) {
    sql += condition.toStdString();
    params.push_back(std::move(value));
}

SearchControls addSearchControls(QWidget* owner, const WeighingStep& step, const char* buttonName) {
    SearchControls controls{new QComboBox(owner), new QLineEdit(owner),
                            makeButton(owner, buttonName, "搜索")};
    controls.condition->setObjectName("edtCondition");
    controls.condition->addItems({"凭证号", step.flow.nameCondition});
    controls.value->setObjectName("edtValue");
    QObject::connect(controls.value, &QLineEdit::returnPressed, controls.button, &QPushButton::click);
    return controls;
}

Statement listStatement(const WeighingStep& step, const QString& branch) {
    Statement statement{std::string("select * from ") + step.stage().waitingView, {}};
    if (branch == kAllBranches)
        statement.sql += " where 凭证号>0";
    else
        statement.add(" where 分厂=?", qv(branch));
    if (const char* condition = step.stage().waitingCondition)
        statement.sql += std::string(" and ") + condition;
    return statement;
}

void addVoucherCondition(Statement& statement, const WeighingStep& step, const QString& condition,
                         const QString& value) {
    const QString item = condition.trimmed();
    const QString text = value.trimmed();
    if (item.isEmpty() || text.isEmpty())
        return;
    if (item == "凭证号")
        statement.add(" and 凭证号=?", zv::odbc::Value(static_cast<qint64>(text.toLongLong())));
    else if (item == step.flow.nameCondition)
        statement.add(QString(" and %1 like ?").arg(step.flow.nameColumn), qv('%' + likeLiteral(text) + '%'));
}

} // namespace hestova::workflows
