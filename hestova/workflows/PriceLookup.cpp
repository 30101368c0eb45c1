/*
 * Works out a voucher's price fields from system parameters and the price tables. In
 * standard-price mode the price is the table price at the standard moisture, corrected for the
 * typed moisture; otherwise it is the table price at the typed moisture. priceColumns maps the
 * result to voucher columns, and applyPriceLookup writes them through the caller's setter, then
 * shows any missing-price message. moistureGivesPrice separately blocks a moisture whose share
 * comes out negative.
 */
#include "PriceLookup.h"

#include "SystemParameters.h"
#include "TextForms.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "VoucherRanges.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"

#include <QComboBox>
#include <stdexcept>

namespace hestova::workflows {
namespace {

const QString kStateStorage = QStringLiteral("国家临时存储");

// The price of a variety and nature at a moisture, from the table that parameter 1025 selects; nothing
// when the table has no such row.
std::optional<zv::Decimal> tablePrice(const QString& lookupKey, const PriceInputs& in,
                                      const zv::Decimal& moisture) {
    const zv::odbc::Value wet{moisture};
    // Exactly 水分 reads wetPrice by variety, nature and moisture; any other key reads
    // wetVolumePrice, which also matches the grade.
    const QString text =
        lookupKey == "水分"
            ? fmWait->QueryValue("select 价格 from wetPrice where 原粮品名=? and 收购性质=? and 水分=?",
                                 {qv(in.variety), qv(in.nature), wet})
            : fmWait->QueryValue(
                  "select 价格 from wetVolumePrice where 原粮品名=? and 收购性质=? and 水分=? and 等级=?",
                  {qv(in.variety), qv(in.nature), wet, qv(in.grade)});
    // An empty answer is taken as no row.
    if (text.isEmpty())
        return std::nullopt;
    return toDecimal(text);
}

QString missingPriceMessage(const QString& lookupKey, const PriceInputs& in,
                            const zv::Decimal& standardMoisture) {
    const QString grade = lookupKey == "水分" ? QString() : "+等级:" + in.grade;
    return "没有找到(标准水分:" + decimalText(standardMoisture) + "+收购性质:" + in.nature + grade +
           ")所对应的价格，请检查。";
}

// A parameter the price is worked out with; a missing or ill-formed one stops the lookup, named.
zv::Decimal numberParameter(int code) {
    const QString text = readSystemParameter(code);
    // Unlike the lenient reads, an unparsable value throws with the parameter's code and text,
    // which stops LookupPrice before any column is written.
    if (const auto value = zv::Decimal::parse(text.toStdString()))
        return *value;
    throw std::invalid_argument(parameterFault(code, text, "数字"));
}

} // namespace

bool moistureGivesPrice(QWidget* owner, QComboBox* moistureBox, zv::data::Dataset& voucher,
                        const QString& priceMode) {
    const auto moisture = zv::Decimal::parse(moistureBox->currentText().trimmed().toStdString());
    // Passes when the mode is not the standard one or the box holds no number, so only a numeric
    // moisture in standard mode is checked.
    if (priceMode != kStandardPriceMode || !moisture || !zv::forms::holdsNumber(moistureBox))
        return true;
    const auto column = [&](const char* name) {
        return textOf(voucher.fieldByName(name).value());
    };
    const zv::Decimal share =
        moistureShare(*moisture, toDecimalDef(column("标准水分")), toDecimalDef(column("扣量标准")));
    // Blocks only when the share is negative and rangeProblem reports one for the current 实际单价;
    // focus then returns to the moisture box.
    if (!share.isNegative() || !rangeProblem("实际单价", column("实际单价")))
        return true;
    zv::forms::messageBox(
        owner,
        QString("“水分”的数值超出范围！水分为%1时单价小于0。").arg(moistureBox->currentText().trimmed()),
        "提醒", zv::forms::MB_ICONERROR);
    moistureBox->setFocus();
    return false;
}

QString unloadingFeeRate(const QString& nature, const QString& parameter1026) {
    // For 国家临时存储 the ini switch decides: missing or "0" makes the fee 0, any other value keeps
    // parameter 1026.
    if (nature == kStateStorage && fmWait->IniReadString("登录", "国家临时存储卸车费", "0") == "0")
        return QStringLiteral("0");
    return parameter1026;
}

std::optional<PriceFields> LookupPrice(const PriceInputs& in) {
    // Blank moisture, nature or variety gives no result, and applyPriceLookup writes nothing.
    if (in.moistureText.trimmed().isEmpty() || in.nature.trimmed().isEmpty() ||
        in.variety.trimmed().isEmpty())
        return std::nullopt;

    PriceFields out;
    out.standardMoisture = numberParameter(kStandardMoisture);
    out.deductionRate = numberParameter(kDeductionStandard);
    out.dryingRate = toDecimalDef(readSystemParameter(kMoisturePriceDeduction));
    const QString precision = readSystemParameter(kPriceDecimals);
    // With allowanceOrZero the allowance is read through toDecimalDef instead of throwing like the
    // other required parameters.
    out.actualMoisture =
        in.recordMoisture - (in.allowanceOrZero ? toDecimalDef(readSystemParameter(kMoistureAllowance))
                                                : numberParameter(kMoistureAllowance));
    out.lookupKey = readSystemParameter(kPriceLookupMode);
    out.unloadingFee = unloadingFeeRate(in.nature, readSystemParameter(kUnloadingFee));

    const auto standardPrice = tablePrice(out.lookupKey, in, out.standardMoisture);
    // The standard price becomes 0 when the table has no row, so the column is still written.
    out.standardPrice = standardPrice.value_or(zv::Decimal());
    if (in.priceMode == kStandardPriceMode) {
        // A missing table price returns early with the message and actualPrice as PriceFields
        // leaves it; the other fields are still written.
        if (!standardPrice) {
            out.missingPriceMessage = missingPriceMessage(out.lookupKey, in, out.standardMoisture);
            return out;
        }
        out.actualPrice = correctedStandardPrice(*standardPrice, toDecimalDef(in.moistureText),
                                                 out.standardMoisture, out.deductionRate, precision);
    } else {
        // Other modes look up directly at the typed moisture; no row gives 0 and no message.
        out.actualPrice = tablePrice(out.lookupKey, in, toDecimal(in.moistureText)).value_or(zv::Decimal());
    }
    return out;
}

// 取值单价 repeats the actual price, and an empty unloading fee is written as a default-constructed
// Value instead of empty text.
std::vector<std::pair<const char*, zv::odbc::Value>> priceColumns(const PriceFields& price) {
    return {{"标准水分", price.standardMoisture},
            {"扣量标准", price.deductionRate},
            {"水分扣价", price.dryingRate},
            {"实际水分", price.actualMoisture},
            {"取值方式", qv(price.lookupKey)},
            {"卸车费标准", price.unloadingFee.isEmpty() ? zv::odbc::Value() : qv(price.unloadingFee)},
            {"标准单价", price.standardPrice},
            {"实际单价", price.actualPrice},
            {"取值单价", price.actualPrice}};
}

void applyPriceLookup(
    const PriceInputs& inputs, QWidget* owner,
    const std::function<void(const char* column, const zv::odbc::Value& value)>& setColumn) {
    const auto price = LookupPrice(inputs);
    if (!price)
        return;
    for (const auto& [column, value] : priceColumns(*price))
        setColumn(column, value);
    // Shown after the columns are written, so the voucher already holds the zero standard price
    // when the message appears.
    if (!price->missingPriceMessage.isEmpty())
        zv::forms::showMessage(owner, price->missingPriceMessage);
}

} // namespace hestova::workflows
