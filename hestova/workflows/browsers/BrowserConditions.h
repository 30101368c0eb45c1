#pragma once

// The statements of the voucher browsers built from what their boxes hold, without widgets.

#include "BrowserProfile.h"
#include "ReportConditions.h"
#include "data/dataset.h"

#include <QStringList>

namespace hestova::workflows {

// What a browser search reads: the boxes' texts (with edtPZH, the voucher number, and edtXM, the
// name), the date-time range, the request columns ticked and the ID number on the reader.
struct BrowserFilters {
    reports::FilterTexts texts;
    QStringList marks;
    QString idNumber;
};

struct BrowserStatements {
    VoucherState state;
    reports::SqlText list;   // ordered by voucher number, newest first
    reports::SqlText totals; // one row of sums
};

// Throws reports::FilterError with the message for a voucher state outside the list ("凭证类型不对！")
// or a box that must hold a number.
BrowserStatements browserStatements(const BrowserProfile& profile, const BrowserFilters& filters,
                                    const QString& priceMode);

// The result line: " 记录数：0 。 " without rows; the totals taken as the database gives them after
// the last weighing (or the settlement); else the count alone.
QString browserResultLine(const BrowserProfile& profile, const VoucherState& state, int rows,
                          zv::data::Dataset& totals);

} // namespace hestova::workflows
