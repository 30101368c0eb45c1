#include "VoucherSearch.h"

#include "LikePattern.h"
#include "TextForms.h"
#include "WindowButtons.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::workflows {
namespace {

const QString kAllBranches = QStringLiteral("所有");

Statement stepStatement(const WeighingStep& step, const QString& branch, bool allMeansEvery) {
    Statement statement{std::string("select * from ") + step.stage().waitingView, {}};
    if (allMeansEvery && branch == kAllBranches)
        statement.sql += " where 凭证号>0";
    else
        statement.add(" where 分厂=?", qv(branch));
    if (const char* condition = step.stage().waitingCondition)
        statement.sql += std::string(" and ") + condition;
    return statement;
}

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

Statement branchStatement(const WeighingStep& step, const QString& branch) {
    return stepStatement(step, branch, false);
}

Statement listStatement(const WeighingStep& step, const QString& branch) {
    return stepStatement(step, branch, true);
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
