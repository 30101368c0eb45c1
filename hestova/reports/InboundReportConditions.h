#pragma once

// The statements of the inbound summary and detail reports and the summary's drill-down.

#include "ReportConditions.h"
#include "decimal/decimal.h"

namespace hestova::reports {

// The texts of the inbound reports' boxes.
struct InboundFilters {
    QString corp = kAll;
    QString reportType = QStringLiteral("总计"); // summary only: 乡汇总, 县汇总, 总计
    QString settlement = kAll;
    QString variety = kAll;
    QString nature = kAll;
    QString moisture = kAll;
    QString testWeight = kAll;
    QString form = kAll;
    QString grade = kAll;
    QString voucherNo; // detail only
    QDate start;
    QDate end;
};

// The inbound boxes' texts of a window (a box the window lacks keeps its default).
InboundFilters inboundFilters(const FilterTexts& texts);

// The settlement type's date column and conditions; `known` is false for a text outside the table,
// which selects like "所有".
struct SettlementRule {
    QString dateColumn;
    SqlText conditions;
    bool known = true;
};
SettlementRule inboundSettlement(const QString& type);

struct SummaryStatements {
    SqlText result;
    SqlText totals;
    Grouping grouping;
    SqlText where;                // the condition of both statements
    QString aggregates;           // the totals' select list
    QString dateColumn;           // the date column the condition selects on
    bool settlementReset = false; // the settlement type was unknown and reads as "所有" now
};
// priceMode "标准单价" totals the "2" columns.
SummaryStatements buildInboundSummary(const InboundFilters& filters, const QString& priceMode);

struct DetailCondition {
    SqlText where;
    bool settlementReset = false;
};
DetailCondition buildInboundDetailCondition(const InboundFilters& filters);
// The detail's select list and totals list for the pricing mode.
QString inboundDetailColumns(const QString& priceMode);
QString inboundDetailTotals(const QString& priceMode);

// A summary row handed to the detail report: its condition and the texts of the detail's boxes
// (结算类型, 原粮品名, 收购性质, 水分, 容重, 型态, 等级, 分厂).
DrillDown inboundDrillDown(const Grouping& grouping, const RowValue& row, const QString& settlementBox,
                           const QDate& start, const QDate& end);

// " 记录数：<rows> 总净重：<net> 公斤；总应付款：..." of both inbound reports; " 记录数：0 。 " without rows.
QString inboundStatusLine(int rows, const zv::Decimal& net, const zv::Decimal& payable,
                          const zv::Decimal& unloading, const zv::Decimal& paid);

} // namespace hestova::reports
