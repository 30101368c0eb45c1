#pragma once

#include "data/dataset.h"
#include "decimal/decimal.h"
#include "odbc/value.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QWidget;

namespace hestova::workflows {

// What the unit price is worked out from: the entry window's texts and the record's stored moisture.
struct PriceInputs {
    QString variety;            // 原粮品名
    QString nature;             // 收购性质
    QString moistureText;       // the moisture as typed
    QString grade;              // 等级
    zv::Decimal recordMoisture; // the record's 水分 (0 when NULL)
    QString priceMode;          // TfmMain::PriceMode
    // A moisture allowance (1022) that is not a number counts as 0 instead of stopping the lookup.
    bool allowanceOrZero = false;
};

// The price columns of a voucher, as LookupPrice writes them.
struct PriceFields {
    zv::Decimal standardMoisture; // 标准水分 (1020)
    zv::Decimal deductionRate;    // 扣量标准 (1021)
    zv::Decimal dryingRate;       // 水分扣价 (1027, 0 when not a number)
    zv::Decimal actualMoisture;   // 实际水分: the record's moisture minus the allowance 1022
    QString lookupKey;            // 取值方式 (1025)
    QString unloadingFee;         // 卸车费标准 (1026 as text)
    zv::Decimal standardPrice;    // 标准单价, 0 when none is found
    zv::Decimal actualPrice;      // 实际单价 and 取值单价
    // Set when no standard price was found in the standard-price mode; the prices are then 0.
    QString missingPriceMessage;
};

// Works out the prices from the system parameters and the price tables wetPrice / wetVolumePrice.
// Nothing when the variety, the nature or the moisture is empty. A parameter 1020, 1021 or 1022 (unless
// allowanceOrZero; or, in the actual-price mode, a moisture) that is not a number throws
// std::invalid_argument.
std::optional<PriceFields> LookupPrice(const PriceInputs& inputs);

// The voucher columns a price lookup sets, with their values, in the order they are written.
std::vector<std::pair<const char*, zv::odbc::Value>> priceColumns(const PriceFields& price);

// Looks the price up and writes its columns through `setColumn`; a price that is not found is told to
// the user in front of `owner`.
void applyPriceLookup(const PriceInputs& inputs, QWidget* owner,
                      const std::function<void(const char* column, const zv::odbc::Value& value)>& setColumn);

// In the standard-price mode the unit price is worked out from the moisture: a price the voucher cannot
// hold that the moisture makes negative (its share of the standard price is below 0) is refused in
// front of `owner`, naming the moisture as typed in `moistureBox`, which gets the focus. True otherwise,
// and while the box holds no number (it refuses that itself). Reads only the voucher's columns.
bool moistureGivesPrice(QWidget* owner, QComboBox* moistureBox, zv::data::Dataset& voucher,
                        const QString& priceMode);

// The unloading-fee rate for a nature: parameter 1026, or "0" for "国家临时存储" while the ini key
// [登录] 国家临时存储卸车费 reads "0" or is missing.
QString unloadingFeeRate(const QString& nature, const QString& parameter1026);

} // namespace hestova::workflows
