/*
 * Builds the SQL and parameters for the voucher searches of the weighing lists and windows, and
 * the warning shown when a single hit may not be the voucher asked for. stepStatement starts each
 * query on the stage's waiting view, filtered by branch and by the stage's own condition.
 * addVoucherCondition then narrows it by number or by part of a name, as named() decides.
 * inexactHitWarning calls named() too, so it reads the condition and text the same way as the
 * query that found the hit.
 */
#include "VoucherSearch.h"

#include "LikePattern.h"
#include "TextForms.h"
#include "WindowButtons.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::workflows {
namespace {

const QString kAllBranches = QStringLiteral("所有");

// What a search names: every waiting voucher (no condition or no value), a number or a part of a name.
enum class Named { Every, Number, Name };

// Empty text or an empty condition means no restriction. A condition that is neither 凭证号 nor the
// flow's name condition also gives Every, so an unknown combo item never filters.
Named named(const WeighingStep& step, const QString& condition, const QString& text) {
    if (text.isEmpty() || condition.isEmpty())
        return Named::Every;
    if (condition == "凭证号")
        return Named::Number;
    return condition == step.flow.nameCondition ? Named::Name : Named::Every;
}

Statement stepStatement(const WeighingStep& step, const QString& branch, bool allMeansEvery) {
    Statement statement{std::string("select * from ") + step.stage().waitingView, {}};
    // Only listStatement turns "所有" into every branch. 凭证号>0 gives the " and" clauses that follow
    // a where to join.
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
    const QString text = value.trimmed();
    switch (named(step, condition.trimmed(), text)) {
    case Named::Number:
        // toLongLong yields 0 for text that is not a number, so "abc" searches voucher 0.
        statement.add(" and 凭证号=?", zv::odbc::Value(static_cast<qint64>(text.toLongLong())));
        break;
    case Named::Name:
        // The text goes through likeLiteral and is wrapped in %, so a part of a name matches any
        // name that contains it.
        statement.add(QString(" and %1 like ?").arg(step.flow.nameColumn), qv('%' + likeLiteral(text) + '%'));
        break;
    case Named::Every:
        break;
    }
}

QString inexactHitWarning(const WeighingStep& step, const QString& condition, const QString& value,
                          zv::data::Dataset& found) {
    const QString item = condition.trimmed();
    const QString text = value.trimmed();
    const Named kind = named(step, item, text);
    const QString name = QString::fromStdString(found.fieldByName(step.flow.nameColumn).asText());
    // No warning only for one row found by number, or by a name equal to the text. A one-row hit
    // on part of a name, or any Every search, still warns.
    if (found.recordCount() == 1 && (kind == Named::Number || (kind == Named::Name && name == text)))
        return {};
    const QString asked =
        kind == Named::Every ? QString("没有输入查询内容，") : QString("按%1“%2”").arg(item, text);
    const QString number = QString::fromStdString(found.fieldByName("凭证号").asText());
    return QString("%1找到%2张凭证，显示的是凭证%3%4，请核对后再确认。")
        .arg(asked)
        .arg(found.recordCount())
        .arg(number, name.isEmpty() ? QString() : "（" + name + "）");
}

} // namespace hestova::workflows
