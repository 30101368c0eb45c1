/*
 * Builds the parameterised SQL for a voucher browser and the line that sums up its result.
 * browserStatements finds the voucher state from the edtPZLX text and builds one where clause with
 * condition. It appends that clause to both the list select and the totals select.
 * browserResultLine then shows the row count and, when the state shows totals, the sums read from
 * the totals dataset.
 */
#include "BrowserConditions.h"

#include "InboundVoucherColumns.h"
#include "LikePattern.h"

namespace hestova::workflows {
namespace {

using reports::FilterError;
using reports::SqlText;

std::string text(const QString& value) {
    return value.toStdString();
}

void addNameCondition(SqlText& where, const BrowserProfile& profile, const QString& name) {
    // A blank name, or the "all" entry of a name given as a list, adds no condition.
    if (name.trimmed().isEmpty() || (profile.nameIsList && name == reports::kAll))
        return;
    const QString literal = likeLiteral(name);
    // Prefix matching turns "张" into "张%", any other match into "%张%".
    const QString pattern = profile.nameMatch == NameMatch::Prefix ? literal + '%' : '%' + literal + '%';
    where.append(QString(" and %1 like ?").arg(profile.nameColumn), {text(pattern)});
}

SqlText condition(const BrowserProfile& profile, const VoucherState& state, const BrowserFilters& filters) {
    const reports::FilterTexts& texts = filters.texts;
    SqlText where;
    where.append(" where " + state.timeColumn + ">=? and " + state.timeColumn + "<=? ",
                 {reports::dateTimeValue(texts.from()), reports::dateTimeValue(texts.to())});
    // A flow state of 0 adds no flow condition.
    if (state.flowState != 0)
        where.append(" and 流程号=?", {state.flowState});
    for (const reports::FilterBoxSpec& box : profile.spec.boxes)
        if (*box.column)
            reports::applyDetailBox(where, box.column, texts.text(box.name), box.numeric, box.label);
    if (const QString number = texts.text("edtPZH", {}); !number.trimmed().isEmpty()) {
        const zv::odbc::Value value = reports::integerFilterValue(number, "凭证号");
        // The number must convert to an integer; with numberFindsReturn it is bound twice,
        // matching either 凭证号 or f5.
        if (profile.numberFindsReturn)
            where.append(" and (凭证号=? or f5=? )", {value, value});
        else
            where.append(" and 凭证号=?", {value});
    }
    addNameCondition(where, profile, texts.text("edtXM", {}));
    // Each mark is a column name put into the text as it stands, requiring '是'.
    for (const QString& column : filters.marks)
        where.append(" and " + column + "='是'");
    if (!filters.idNumber.isEmpty())
        where.append(" and 身份证=?", {text(filters.idNumber)});
    return where;
}

} // namespace

BrowserStatements browserStatements(const BrowserProfile& profile, const BrowserFilters& filters,
                                    const QString& priceMode) {
    const std::optional<VoucherState> state = voucherState(profile.flow, filters.texts.text("edtPZLX"));
    // A voucher type the flow does not know yields FilterError instead of statements.
    if (!state)
        throw FilterError("凭证类型不对！");
    const SqlText where = condition(profile, *state, filters);
    const QString from = QString(" from %1 ").arg(profile.view);
    // Money totals select 流程 and the price mode's columns and sums, otherwise every column and
    // only the net weight sum.
    const QString columns = profile.moneyTotals ? "流程, " + inboundVoucherColumns(priceMode) : "*";
    const QString sums = profile.moneyTotals ? inboundVoucherTotals(priceMode) : "sum(净重) as 净重";
    BrowserStatements statements{*state, SqlText(" select  " + columns + from),
                                 SqlText("select " + sums + from)};
    // The same where clause goes into both statements, so they bind the same values; only the list
    // is ordered, newest voucher number first.
    statements.list.append(where).append(" order by 凭证号 desc");
    statements.totals.append(where);
    return statements;
}

QString browserResultLine(const BrowserProfile& profile, const VoucherState& state, int rows,
                          zv::data::Dataset& totals) {
    // With no rows the totals are not read.
    if (rows == 0)
        return " 记录数：0 。 ";
    const QString count = " 记录数：" + QString::number(rows);
    if (!state.totalsShown)
        return count + "。";
    const auto sum = [&totals](const char* column) {
        return QString::fromStdString(totals.fieldByName(column).asText());
    };
    if (!profile.moneyTotals)
        return count + " 总净重：" + sum("净重") + " 公斤。";
    return count + " 总净重：" + sum("净重") + " 公斤；总应付款：" + sum("应付款") + " 元；总卸车费：" +
           sum("卸车费") + " 元；总实付款：" + sum("实付款") + "元。";
}

} // namespace hestova::workflows
