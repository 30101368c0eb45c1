// Texts of the named objects that the voucher prints fill, computed from the printed row.
#pragma once

#include "VoucherKinds.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hestova {

// The printed row: column name -> text of the value ("" for NULL; numbers with "." as separator,
// times as "yyyy-mm-dd hh:mm:ss").
using VoucherRow = std::map<std::string, std::string, std::less<>>;

struct NamedText {
    std::string object;
    std::string text;
    friend bool operator==(const NamedText&, const NamedText&) = default;
};

// Settings that decide how the numbers are printed.
struct PrintUnits {
    bool tons = false;                      // ini [登录] 公斤吨 = "1"
    std::string standardPriceDecimals = ""; // system parameter 1028: "3" prints 3 decimals, else 4
};

// Step vouchers: mCorp1, weights, prices and the unit text; the deductions, the standard price and
// the payable amount only for the inbound flow (the other flows' views have no such columns).
std::vector<NamedText> stepVoucherTexts(const VoucherRow& row, Flow flow, std::string_view branch,
                                        const PrintUnits& units);

struct SettlementOptions {
    PrintUnits units;
    bool standardPriceMode = false; // pricing mode "标准单价"
    std::string branch;
    std::string unloadingRate;              // 卸车费标准 as the caller read it
    std::optional<std::string> reprintMark; // system parameter 1023 on an approved reprint
    std::string taxNumber;                  // 税号 of registercorp
    std::string checkNumber;
};

// Settlement voucher: memoTaxNo, memoCorp2, memoXCFL, mSFKJ, mDanwei, mSKL, mKLHJZ, mDanjia, mBZDJ (standard
// price mode), the two price captions, mMZ, mPZ, mJZ, mKZ, mRand, the digit boxes of payable (1),
// unloading fee (2), drying deduction (5) and net paid (3), and mSFK. Throws std::out_of_range when
// an amount does not fit the boxes.
std::vector<NamedText> settlementTexts(const VoucherRow& row, const SettlementOptions& options);

// The staff names of the two-copy layouts: a non-empty override (ini [登录] 打印检验员 ...) or the
// row's column, for each (object, column) pair.
std::vector<NamedText> staffTexts(const VoucherRow& row,
                                  const std::vector<std::pair<std::string, std::string>>& objectColumns,
                                  const std::function<std::string(std::string_view column)>& override);

// The two-copy gross voucher: mMZ (kilograms whatever the unit setting) and the staff names mLRY,
// mJYY, mMZY of the columns 录入员, 检验员, 毛重员 or their overrides.
std::vector<NamedText> dualGrossTexts(const VoucherRow& row,
                                      const std::function<std::string(std::string_view column)>& override);

// A database time as the long date ("2026年12月13日") and, withTime, the long time ("2026年12月13日
// 9:05:03"); "" for an empty or unreadable time.
std::string longDateTime(std::string_view time, bool withTime);

// A check number from 0 to bound - 1 drawn from the system's random source; bound is system
// parameter 1005. Throws std::invalid_argument when it is not a positive integer.
std::string drawCheckNumber(std::string_view bound);

} // namespace hestova
