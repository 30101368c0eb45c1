/*
 * The inbound tare window adds an amounts panel, an editable admixture and a "确认去结算" button to the
 * base weighing window. showVoucher clears the amounts and shows the voucher's rates. Each take
 * then reads the admixture and queries v_foodin again for the rates, factors and current gross
 * weight, checks that the values it needs are present and in range, and works out the Amounts. If
 * they pass, it shows them and writes the deductions into foodin while the voucher is still at the
 * state before this step. The amounts it keeps go to the base's store through addStoreColumns, and
 * the settlement button stores first and then may open the settlement window.
 */
#include "TfmRKKJ2.h"

#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "VoucherKinds.h"
#include "VoucherRanges.h"
#include "WindowButtons.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"
#include "odbc/transaction_retry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace hestova::workflows {
namespace {

// The amounts panel: the admixture typed, then what the take works out and the voucher's rates.
const ShownField kAmountFields[] = {
    {"edtCZKZ", "掺杂：", ""},     {"edtJZ", "净重：", ""},         {"edtSKZ", "水扣重:", ""},
    {"edtCZ", "纯重:", ""},        {"edtBZS", "标准水分：", ""},    {"edtKLS", "扣量标准：", ""},
    {"edtBZSJ", "标准单价：", ""}, {"edtXCBZ", "卸车费标准：", ""}, {"edtSFKJ", "水分扣价：", ""},
    {"edtYFK", "应付款:", ""},     {"edtXCF", "卸车费:", ""},       {"edtKZSF", "扣整晒:", ""},
    {"edtSFK", "实付款:", ""},     {"edtYFBT", "运费补:", ""},
};

// The rates shown from the row on show and again at each take.
const std::pair<const char*, const char*> kRateFields[] = {
    {"edtBZS", "标准水分"}, {"edtKLS", "扣量标准"}, {"edtBZSJ", "标准单价"}, {"edtXCBZ", "卸车费标准"}};

// Only users holding this role get the settlement button enabled.
const QString kSettlementRole = QStringLiteral("结算员");

} // namespace

TfmRKKJ2::TfmRKKJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
    : WeighingWindowBase(inboundTareStep(), opener, voucher, openedFrom) {
    // The panel is aligned to a multiple of four: the inbound tare step has 13 fields, so the
    // panel starts at slot 16.
    int slot = static_cast<int>(step().fields.size());
    slot += (4 - slot % 4) % 4; // the panel starts on a new row
    for (const ShownField& shown : kAmountFields)
        addField(shown, slot++);
    // The admixture is the only panel field the user edits. It accepts integers, and each edit
    // calls dropTake.
    field("edtCZKZ")->setReadOnly(false);
    zv::forms::makeNumberBox(field("edtCZKZ"), zv::forms::NumberKind::Integer, "掺杂");
    connect(field("edtCZKZ"), &QLineEdit::textEdited, this, [this] { dropTake(); });

    // The button stays disabled until enableConfirms turns it on, and it sits at position 4 of the
    // button row.
    bbnToJS = makeButton(this, "bbnToJS", "确认去结算");
    bbnToJS->setEnabled(false);
    buttonRow()->insertWidget(4, bbnToJS);
    connect(bbnToJS, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { bbnToJSClick(); }); });
}

// Before the constructor has made the button, only the base's buttons change.
void TfmRKKJ2::enableConfirms(bool enabled) {
    WeighingWindowBase::enableConfirms(enabled);
    if (bbnToJS != nullptr)
        bbnToJS->setEnabled(enabled && fmWait->UserHasRole(kSettlementRole));
}

// Resetting the kept amounts means nothing from an earlier voucher can reach addStoreColumns.
void TfmRKKJ2::showVoucher(zv::data::Dataset& row) {
    GrossWeight = row.fieldByName("毛重").asInteger();
    amounts_.reset();
    for (const char* zero :
         {"edtJZ", "edtYFK", "edtXCF", "edtCZKZ", "edtKZSF", "edtYFBT", "edtSFK", "edtSKZ", "edtCZ"})
        field(zero)->setText("0");
    for (const auto& [control, column] : kRateFields)
        field(control)->setText(textOf(row.fieldByName(column).value()));
    field("edtSFKJ")->setText(textOf(row.fieldByName("水分扣价").value()));
    // For the reserve nature the admixture stays disabled unless the ini entry 登录/国家临时存储扣杂 is set
    // to something other than "0".
    const bool reserve = textOf(row.fieldByName("收购性质").value()) ==
                         QString::fromUtf8(reserveNature.data(), reserveNature.size());
    field("edtCZKZ")->setEnabled(!reserve || fmWait->IniReadString("登录", "国家临时存储扣杂", "0") != "0");
}

std::optional<long long> TfmRKKJ2::admixture() {
    bool ok = false;
    // Blank or non-numeric text fails toLongLong, so it is refused just as a negative value is.
    const long long value = field("edtCZKZ")->text().trimmed().toLongLong(&ok);
    if (!ok || value < 0) {
        zv::forms::showMessage(this, "掺杂必须是不小于0的整数（公斤）！");
        return std::nullopt;
    }
    return value;
}

// The voucher's prices and factors as the database works them out, and its gross weight as it is
// now (another terminal may have weighed it again since it was shown); nullopt with a message naming
// what is missing.
std::optional<AmountInputs> TfmRKKJ2::amountInputs(long long tare, long long admixture) {
    // The columns are read by position below: 0–3 are the four rates in kRateFields order, 4 is
    // the actual price, 5 and 6 are the deduction and drying factors, 7 is the gross weight and 8
    // is the moisture.
    const zv::odbc::ResultSet rows = DM->ado.query(
        "select 标准水分,扣量标准,标准单价,卸车费标准,实际单价,(水分-标准水分)*扣量标准/100 as aa,"
        "(水分-标准水分)*水分扣价/100 as kzsf,毛重,水分 from v_foodin where 分厂=? and 凭证号=?",
        {qv(voucher().branch), zv::odbc::Value(voucher().number)});
    if (rows.rows.empty())
        return std::nullopt;
    const zv::odbc::Row& row = rows.rows.front();
    // This relies on kRateFields listing its columns in the same order as the select.
    for (std::size_t i = 0; i < std::size(kRateFields); ++i)
        field(kRateFields[i].first)->setText(textOf(row.at(i)));
    // A changed gross weight replaces the one shown, so the net weight is computed from the stored
    // value.
    if (const auto gross = row.at(7).toInteger(); gross && *gross != GrossWeight) {
        GrossWeight = *gross;
        field("edtMZ")->setText(groupedText(GrossWeight));
    }

    const bool standardPricing = fmMain->PriceMode == kStandardPriceMode;
    // Only the price the current mode uses is required, along with the unloading rate and both
    // factors; a null value refuses the take.
    const std::pair<std::size_t, const char*> needed[] = {
        {3, "卸车费标准"},
        {standardPricing ? 2u : 4u, standardPricing ? "标准单价" : "实际单价"},
        {5, "扣量标准"},
        {6, "水分扣价"}};
    for (const auto& [column, name] : needed)
        if (!row.at(column).toDecimal()) {
            zv::forms::showMessage(this, QString("该凭证没有%1，不能计算金额！").arg(name));
            return std::nullopt;
        }
    // A value the amounts are worked out from that the voucher cannot hold (stored before it was
    // checked) prices nothing; the other quality values play no part here.
    const std::pair<std::size_t, const char*> ranged[] = {{8, "水分"}, needed[0], needed[1]};
    for (const auto& [column, name] : ranged)
        if (const auto problem = rangeProblem(name, textOf(row.at(column)))) {
            zv::forms::showMessage(this,
                                   "该凭证" + problem->chopped(1) + "，不能计算金额！请先申请检质修改。");
            return std::nullopt;
        }
    AmountInputs in;
    in.grossWeight = GrossWeight;
    in.tareWeight = tare;
    in.admixture = admixture;
    // These dereferences are covered by the checks above, while the price the mode does not use
    // falls back to 0.
    in.unloadingRate = *row.at(3).toDecimal();
    in.standardPrice = row.at(2).toDecimal().value_or(zv::Decimal());
    in.actualPrice = row.at(4).toDecimal().value_or(zv::Decimal());
    in.deductionFactor = *row.at(5).toDecimal();
    in.dryingFactor = *row.at(6).toDecimal();
    in.standardPricing = standardPricing;
    // For example, a gross of 30,000 kg with a tare of 12,000 kg and an admixture of 18,000 kg
    // leaves 0 and is refused here, before any amounts are worked out.
    if (in.grossWeight - tare - admixture <= 0) {
        zv::forms::showMessage(this, "净重必须大于0：皮重与掺杂之和不能达到毛重" + groupedText(GrossWeight) +
                                         "公斤！");
        return std::nullopt;
    }
    return in;
}

// The steps run in order, and the amounts, rate and admixture are kept only after the deductions
// were written.
bool TfmRKKJ2::takeAccepted(long long tare) {
    TareWeight = tare;
    const std::optional<long long> mixed = admixture();
    if (!mixed)
        return false;
    const std::optional<AmountInputs> in = amountInputs(tare, *mixed);
    if (!in)
        return false;
    const Amounts amounts = InboundAmounts(*in);
    if (const auto problem = amountsProblem(amounts)) {
        zv::forms::showMessage(this, *problem);
        return false;
    }
    showAmounts(amounts);
    if (!writeDeductions(amounts))
        return false;
    amounts_ = amounts;
    unloadingRate_ = in->unloadingRate;
    admixture_ = *mixed;
    return true;
}

// The members NetWeight and WaterDeduction are set alongside the fields. Money is shown as "0.00",
// the net weight grouped, and the deduction and pure weight as plain integers.
void TfmRKKJ2::showAmounts(const Amounts& amounts) {
    NetWeight = amounts.netWeight;
    WaterDeduction = amounts.waterDeduction;
    field("edtJZ")->setText(groupedText(amounts.netWeight));
    field("edtYFK")->setText(moneyText(amounts.payable));
    field("edtXCF")->setText(moneyText(amounts.unloadingFee));
    field("edtKZSF")->setText(moneyText(amounts.dryingDeduction));
    field("edtSFK")->setText(moneyText(amounts.paid));
    field("edtSKZ")->setText(QString::number(amounts.waterDeduction));
    field("edtCZ")->setText(QString::number(amounts.pureWeight));
}

// The take's deduction and fees go into the voucher at once, while it still waits for the tare.
bool TfmRKKJ2::writeDeductions(const Amounts& amounts) {
    bool written = false;
    // The lambda may run more than once, and written is reassigned on each attempt, so the last
    // attempt decides. The update matches only a voucher still at the state before this step, so 0
    // rows means it has moved on.
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        written = DM->ado.exec(
                      "update foodin set 水扣量=?,卸车费=?,扣整晒费=? where 分厂=? and 凭证号=? and 流程号=?",
                      {zv::odbc::Value(amounts.waterDeduction), zv::odbc::Value(amounts.unloadingFee),
                       zv::odbc::Value(amounts.dryingDeduction), qv(voucher().branch),
                       zv::odbc::Value(voucher().number), zv::odbc::Value(step().stage().stateBefore)}) > 0;
    });
    if (!written)
        zv::forms::showMessage(this, movedOnMessage());
    return written;
}

// This needs a successful take, because amounts_ is dereferenced without a check.
void TfmRKKJ2::addStoreColumns(StoreColumns& update) {
    update.set("掺杂扣重", zv::odbc::Value(admixture_));
    update.set("水扣量", zv::odbc::Value(amounts_->waterDeduction));
    update.set("卸车费标准", zv::odbc::Value(unloadingRate_));
    update.set("卸车费", zv::odbc::Value(amounts_->unloadingFee));
    update.set("扣整晒费", zv::odbc::Value(amounts_->dryingDeduction));
}

// Nothing happens unless the weight is stored. After storing, the settlement window opens only
// when v_foodin_rkjs1 lists the voucher, and this window closes as accepted either way.
void TfmRKKJ2::bbnToJSClick() {
    if (!SaveWeight())
        return;
    const QString settled = fmWait->QueryValue("select 凭证号 from v_foodin_rkjs1 where 分厂=? and 凭证号=?",
                                               {qv(voucher().branch), zv::odbc::Value(voucher().number)});
    if (!settled.isEmpty())
        openWorkingWindow({"TfmRKJS2", "入库结算"}, this, voucher(), OpenedFromEntry);
    done(QDialog::Accepted);
}

} // namespace hestova::workflows
