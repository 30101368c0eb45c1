// Voucher printing services of the service object, and the ribbon's test print.
#include "AmountDigits.h"
#include "CheckedSave.h"
#include "InvoiceSupport.h"
#include "ProgramFolder.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "VoucherKinds.h"
#include "VoucherTexts.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/transaction_retry.h"
#include "report/dataset_rows.h"
#include "report/print_target.h"

#include <QDir>
#include <stdexcept>

namespace {

using hestova::NamedText;
using hestova::qv;
using hestova::VoucherRow;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

zv::report::Report& report() {
    return DM->frxReportRK;
}

zv::odbc::Value voucherParam(const QString& number) {
    bool ok = false;
    const qint64 value = number.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("凭证号无效：" + number.toStdString());
    return value;
}

QString systemParameter(int code) {
    return fmWait->QueryValue("select content from sysvexo where code=?", {code});
}

// Opens qrReport on one voucher of a view (the view name comes from the fixed tables).
void openVoucher(std::string_view view, const QString& number, const QString& branch) {
    DM->qrReport.close();
    DM->qrReport.open("select * from " + std::string(view) + " where 分厂=? and 凭证号=?",
                      {qv(branch), voucherParam(number)});
}

VoucherRow reportRow() {
    VoucherRow row;
    const auto& dataset = DM->qrReport;
    if (dataset.isEmpty())
        return row;
    for (int i = 0; i < dataset.fieldCount(); ++i)
        row[dataset.columns()[i].name] = dataset.valueAt(0, i).toText();
    return row;
}

QString column(const VoucherRow& row, std::string_view name) {
    const auto it = row.find(name);
    return it == row.end() ? QString() : QString::fromStdString(it->second);
}

// Clears the report, loads a template of qz/print and binds qrReport under the dataset name. A missing
// template is reported under its shown name and gives false: nothing is printed or written then.
bool loadTemplate(const QString& fileName, const QString& datasetName, const QString& shownName = {}) {
    report().clear();
    if (!report().loadFromFile(hestova::programPath("qz/print/" + fileName))) {
        zv::forms::showMessage(fmWait, "没有发现文件\"" + (shownName.isEmpty() ? fileName : shownName) +
                                           "\"报表文件，请检查!");
        return false;
    }
    report().bindDataset(datasetName, std::make_shared<zv::report::DatasetRows>(DM->qrReport));
    return true;
}

// Fills the objects the template has; with a second copy the same text also goes into <object>_2.
void fill(const std::vector<NamedText>& texts, bool secondCopy = false) {
    for (const NamedText& t : texts) {
        const QString object = QString::fromStdString(t.object);
        if (!report().findText(object))
            continue;
        const QString text = QString::fromStdString(t.text);
        report().setText(object, text);
        if (secondCopy)
            report().setText(object + "_2", text);
    }
}

// Direct prints go to the PDF folder of ini [打印] PDF文件夹 when one is set (below the program folder
// when relative), otherwise to the process's print target.
void printAtOnce() {
    zv::report::PrintTarget target = zv::report::printTarget();
    const QString folder = fmWait->IniReadString("打印", "PDF文件夹", "");
    if (!folder.isEmpty())
        target.pdfFolder = QDir(hestova::programFolder()).absoluteFilePath(folder);
    report().print(target);
}

// System parameter 1007: "0" shows the preview, anything else prints without the print dialog.
void previewOrPrint() {
    if (systemParameter(1007) == "0")
        report().preview(fmMain, [](QDialog& dialog) { return zv::forms::showModal(dialog, fmMain); });
    else
        printAtOnce();
}

// The voucher of a settlement stored with its print: a print that fails is offered again at once,
// as the voucher has no other way to its paper than a settlement reprint request. False when the
// clerk gives up.
bool printStoredSettlement() {
    for (;;) {
        try {
            previewOrPrint();
            return true;
        } catch (const std::exception& error) {
            if (zv::forms::messageBox(
                    fmWait,
                    "结算已经保存，但是结算凭证没有打印出来：\n" + zv::forms::errorText(error) +
                        "\n现在重新打印吗？不重新打印，以后只能申请结算复打。",
                    "提醒", zv::forms::MB_YESNO | zv::forms::MB_ICONWARNING) != zv::forms::IDYES)
                return false;
        }
    }
}

void insertVerifyRow(std::string_view verifyTable, const QString& branch, const QString& number,
                     const QString& type, const zv::odbc::Value& checkNumber) {
    fmWait->ExecSQL("insert into " + qs(verifyTable) +
                        " (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values(?,?,?,?,?,?,now())",
                    {qv(branch), qv(fmMain->TerminalMac), voucherParam(number), qv(type), checkNumber,
                     qv(fmMain->UserName)});
}

// An approved reprint request ("批准"), used up before the print so that two terminals cannot both
// print on it, and given back unless the print went out.
class ReprintApproval {
public:
    ReprintApproval(std::string_view table, const char* requestColumn, const zv::odbc::Params& key)
        : table_(qs(table)), column_(requestColumn), key_(key) {
        if (fmWait->QueryValue(QString("select %1 from %2 where 分厂=? and 凭证号=?").arg(column_, table_),
                               key_) != "批准")
            return;
        held_ = setRequest("批准", "是");
        lost_ = !held_;
        if (lost_)
            zv::forms::showMessage(fmWait, "该凭证的重打申请已经被其他终端使用，本次不打印！");
    }
    ~ReprintApproval() {
        if (!held_ || printed_)
            return;
        try {
            setRequest("是", "批准");
        } catch (const std::exception&) {
            // The print has failed already; the request stays used up.
        }
    }
    ReprintApproval(const ReprintApproval&) = delete;
    ReprintApproval& operator=(const ReprintApproval&) = delete;

    bool held() const { return held_; }
    // True when the request read "批准" but another terminal used it first: nothing is printed.
    bool lost() const { return lost_; }
    void printed() { printed_ = true; }

private:
    bool setRequest(const char* from, const char* to) {
        zv::odbc::Params params{qv(to)};
        params.insert(params.end(), key_.begin(), key_.end());
        params.push_back(qv(from));
        return zv::odbc::execAlone(DM->ado,
                                   QString("update %1 set %2=? where 分厂=? and 凭证号=? and %2=?")
                                       .arg(table_, column_)
                                       .toStdString(),
                                   params) == 1;
    }

    QString table_;
    QString column_;
    zv::odbc::Params key_;
    bool held_ = false;
    bool lost_ = false;
    bool printed_ = false;
};

// The name printed for a staff column on the two-copy layouts: ini [登录] 打印<column> when set.
std::string printedStaffName(std::string_view staffColumn) {
    return fmWait->IniReadString("登录", "打印" + qs(staffColumn), "").toStdString();
}

hestova::PrintUnits printUnits() {
    return {fmWait->IniReadString("登录", "公斤吨", "0") == "1", systemParameter(1028).toStdString()};
}

} // namespace

void TfmWait::PrintVoucher(const QString& voucherNumber, const QString& branch, int kind) {
    PrintHook();
    const hestova::StepKind* step = hestova::findStepKind(kind);
    if (!step) {
        zv::forms::showMessage(this, "错误345");
        return;
    }
    const hestova::FlowTables& flow = hestova::flowTables(step->flow);
    const hestova::PrintUnits units = printUnits();
    const QString table = qs(flow.table);
    const QString baseView = qs(flow.baseView);
    const zv::odbc::Params key{qv(branch), voucherParam(voucherNumber)};
    const QString nature = QueryValue("select 收购性质 from " + baseView + " where 分厂=? and 凭证号=?", key);
    ReprintApproval approval(flow.table, "是否重打凭证", key);
    if (approval.lost())
        return;
    const bool reprint = approval.held();

    openVoucher(reprint ? flow.baseView : step->view, voucherNumber, branch);
    const QString fileName =
        QString::fromStdString(hestova::stepTemplate(*step, nature.toStdString(), reprint));
    if (!loadTemplate(fileName, "jzjj"))
        return;
    const VoucherRow row = reportRow();
    fill(hestova::stepVoucherTexts(row, step->flow, branch.toStdString(), units));
    if (reprint) {
        if (zv::report::TextObject* title = report().findText("memo1"))
            title->text = title->text.trimmed() + systemParameter(1023);
    }
    QString checkNumber;
    if (report().findText("mRand")) {
        checkNumber = QString::fromStdString(hestova::drawCheckNumber(systemParameter(1005).toStdString()));
        report().setText("mRand", checkNumber);
    }
    report().setText("mTime", QString::fromStdString(
                                  hestova::longDateTime(column(row, step->timeColumn).toStdString(), true)));

    const QString type = reprint ? qs(hestova::reprintVerifyType) : qs(step->verifyType);
    insertVerifyRow(flow.verifyTable, branch, voucherNumber, type, qv(checkNumber));
    previewOrPrint();
    approval.printed();
}

void TfmWait::PrintGrossVoucherDual(const QString& voucherNumber) {
    PrintHook();
    const QString branch = fmMain->Branch;
    ReprintApproval approval("foodin", "是否重打凭证", {qv(branch), voucherParam(voucherNumber)});
    if (approval.lost())
        return;
    const bool reprint = approval.held();
    openVoucher("v_foodin", voucherNumber, branch);
    if (!loadTemplate("检质检斤凭证12new.fr3", "jzjj"))
        return;
    const VoucherRow row = reportRow();
    fill(hestova::dualGrossTexts(row, printedStaffName), true);
    insertVerifyRow("foodin_verify", branch, voucherNumber, reprint ? "凭证复打" : "凭证重检", nullptr);
    if (report().findText("mTime")) {
        const QString day =
            QString::fromStdString(hestova::longDateTime(column(row, "毛重时间").toStdString(), false));
        for (const char* object : {"mTime", "mTime_2", "mTime_3"})
            report().setText(object, day);
    }
    previewOrPrint();
    approval.printed();
}

bool TfmWait::PrintSettlement(const QString& voucherNumber, const QString& branch, const QString& nature,
                              const QString& unloadingRate, const std::function<void()>& alongWith) {
    if (IniReadString("登录", "报表打印", "0") == "1" && nature == qs(hestova::reserveNature))
        return PrintSettlementVoucherDual(voucherNumber, branch, unloadingRate, alongWith);
    return PrintSettlementVoucher(voucherNumber, branch, unloadingRate, alongWith);
}

bool TfmWait::PrintSettlementVoucher(const QString& voucherNumber, const QString& branch,
                                     const QString& unloadingRate, const std::function<void()>& alongWith) {
    return printSettlementLayout(voucherNumber, branch, unloadingRate, false, alongWith);
}

bool TfmWait::PrintSettlementVoucherDual(const QString& voucherNumber, const QString& branch,
                                         const QString& unloadingRate,
                                         const std::function<void()>& alongWith) {
    return printSettlementLayout(voucherNumber, branch, unloadingRate, true, alongWith);
}

namespace {

// The settlement prints whose answer was lost, kept until found out.
const QString kSettlementKind = QStringLiteral("结算/foodin");

// Loads the template of the layout; false, with the reason shown, when it cannot print.
bool loadSettlementTemplate(const zv::odbc::Params& key, bool dual) {
    const QString nature = fmWait->QueryValue("select 收购性质 from v_foodin where 分厂=? and 凭证号=?", key);
    const QString fileName = dual                                   ? "结算凭证1new.fr3"
                             : nature == qs(hestova::reserveNature) ? "结算凭证1.fr3"
                                                                    : "结算凭证2.fr3";
    DM->qrReport.close();
    if (!loadTemplate(fileName, "rkjs"))
        return false;
    if (!report().findText("memoCorp2")) {
        zv::forms::showMessage(fmWait, "Memory 0x00250940 error!");
        return false;
    }
    return true;
}

hestova::SettlementOptions settlementOptions(const QString& unloadingRate, bool reprint, bool dual) {
    hestova::SettlementOptions options;
    options.units = printUnits();
    options.standardPriceMode = fmMain->PriceMode == "标准单价";
    options.branch = fmMain->Branch.toStdString();
    options.unloadingRate = unloadingRate.toStdString();
    if (reprint)
        options.reprintMark = systemParameter(1023).toStdString();
    if (!dual)
        options.taxNumber = fmWait->QueryValue("select 税号 from registercorp limit 1").toStdString();
    return options;
}

// Prints the texts of the voucher's row; false when a first print fails and the clerk gives up.
bool printSettlementTexts(const VoucherRow& row, const std::vector<NamedText>& texts, bool dual,
                          bool reprint) {
    fill(texts, dual);
    if (dual) {
        fill(hestova::staffTexts(
                 row, {{"mJYY", "检验员"}, {"mMZY", "毛重员"}, {"mPZY", "皮重员"}, {"mJSY", "结算员"}},
                 printedStaffName),
             true);
    }
    if (reprint) {
        previewOrPrint();
        return true;
    }
    return printStoredSettlement();
}

// A settlement print kept by the version before prints were found by what their verify row holds: by
// the row's 编号 with the voucher. A print table without 编号 cannot tell: the clerk is told.
std::optional<QString> storedCheckNumberOfEarlierVersion(const hestova::CheckedSave::Written& values) {
    const QString number = values.value("凭证号");
    try {
        const zv::odbc::ResultSet verify =
            DM->ado.query("select 打印字符串 from foodin_verify where 分厂=? and 凭证号=? and 编号=? and "
                          "类型 in ('结算','结算复打')",
                          {qv(values.value("分厂")), voucherParam(number), qv(values.value("编号"))});
        if (verify.rows.empty())
            return std::nullopt;
        return hestova::textOf(verify.rows.front().at(0));
    } catch (const zv::odbc::Error& error) {
        if (error.nativeError() != zv::odbc::kUnknownColumn)
            throw;
    }
    zv::forms::messageBox(
        fmWait,
        QString("程序的上一个版本留下了凭证%1的一次结算凭证打印，没有核对是否已经结算。请在"
                "凭证浏览中查看凭证%1：如果已经结算而结算凭证没有打印出来，请申请重打结算凭证。")
            .arg(number),
        "提醒", zv::forms::MB_ICONWARNING);
    return std::nullopt;
}

// The check number of the settlement print that `values` describe, by what its verify row holds; nothing
// when it is not stored.
std::optional<QString> storedCheckNumber(const hestova::CheckedSave::Written& values) {
    if (!values.contains("类型"))
        return storedCheckNumberOfEarlierVersion(values);
    const zv::odbc::Params voucher{qv(values.value("分厂")), voucherParam(values.value("凭证号"))};
    if (DM->ado.queryText("select count(*) from foodin_verify where 分厂=? and 凭证号=? and 类型=? and "
                          "打印字符串=? and MAC=? and 打印人=? and 打印时间>=?",
                          {voucher[0], voucher[1], qv(values.value("类型")), qv(values.value("打印字符串")),
                           qv(values.value("MAC")), qv(values.value("打印人")), qv(values.value("自"))}) ==
        "0")
        return std::nullopt;
    return values.value("打印字符串");
}

// Looks for a settlement print whose answer was lost by its verify row; one found for another press
// than its own is printed now, with its stored check number.
std::optional<QString> findSettlementPrint(const hestova::CheckedSave::Written& values, bool own) {
    const QString number = values.value("凭证号");
    const std::optional<QString> checkNumber = storedCheckNumber(values);
    if (!checkNumber)
        return std::nullopt;
    const QString found = "凭证" + number + "的结算";
    if (own)
        return found;
    const zv::odbc::Params key{qv(values.value("分厂")), voucherParam(number)};
    const bool dual = values.value("双联") == "1";
    const bool reprint = values.value("复打") == "1";
    if (!loadSettlementTemplate(key, dual))
        return found + "（结算凭证没有打印）";
    hestova::SettlementOptions options = settlementOptions(values.value("卸车费标准"), reprint, dual);
    options.checkNumber = checkNumber->toStdString();
    openVoucher("v_foodin", number, values.value("分厂"));
    const VoucherRow row = reportRow();
    if (!printSettlementTexts(row, hestova::settlementTexts(row, options), dual, reprint))
        return found + "（结算凭证没有打印）";
    return found + "，结算凭证已经打印";
}

} // namespace

void TfmWait::FinishEarlierSettlementPrints() {
    hestova::CheckedSave(kSettlementKind, DM->ado, findSettlementPrint).run([](int) {
        return hestova::CheckedSave::Written{};
    });
}

bool TfmWait::printSettlementLayout(const QString& voucherNumber, const QString& branch,
                                    const QString& unloadingRate, bool dual,
                                    const std::function<void()>& alongWith) {
    PrintHook();
    const zv::odbc::Params key{qv(branch), voucherParam(voucherNumber)};
    if (!loadSettlementTemplate(key, dual))
        return false;
    if (const auto issuing = hestova::invoice::invoiceBeingIssued(key)) {
        zv::forms::showMessage(this, *issuing);
        return false;
    }
    ReprintApproval approval("foodin", "是否重打结算", key);
    if (approval.lost())
        return false;
    const bool reprint = approval.held();
    hestova::SettlementOptions options = settlementOptions(unloadingRate, reprint, dual);
    options.checkNumber = hestova::drawCheckNumber(systemParameter(1005).toStdString());

    // What goes with the print is stored, and the voucher read as stored, before anything is printed; a
    // lost answer is found out first.
    VoucherRow row;
    std::vector<NamedText> texts;
    hestova::CheckedSave save(kSettlementKind, DM->ado, findSettlementPrint);
    try {
        save.run([&](int) {
            if (alongWith)
                alongWith();
            openVoucher(reprint ? "v_foodin" : "v_foodin_rkjs1", voucherNumber, branch);
            row = reportRow();
            texts = hestova::settlementTexts(row, options);
            const QString since = QString::fromStdString(DM->ado.queryText("select cast(now() as char)"));
            const QString type = reprint ? "结算复打" : "结算";
            const QString checkNumber = QString::fromStdString(options.checkNumber);
            insertVerifyRow("foodin_verify", branch, voucherNumber, type, qv(checkNumber));
            ExecSQL("update foodin set 开票状态=1 where 分厂=? and 凭证号=?", key);
            // The print's verify row, by what it holds.
            return hestova::CheckedSave::Written{{"分厂", branch},
                                                 {"凭证号", voucherNumber.trimmed()},
                                                 {"类型", type},
                                                 {"打印字符串", checkNumber},
                                                 {"MAC", fmMain->TerminalMac},
                                                 {"打印人", fmMain->UserName},
                                                 {"自", since},
                                                 {"卸车费标准", unloadingRate},
                                                 {"双联", dual ? "1" : ""},
                                                 {"复打", reprint ? "1" : ""}};
        });
    } catch (const std::out_of_range& e) {
        zv::forms::showMessage(this, QString::fromUtf8(e.what()));
        return false;
    }
    if (!printSettlementTexts(row, texts, dual, reprint))
        return false;
    approval.printed();
    return true;
}

bool TfmWait::LoadReportTemplate(const QString& fileName, const QString& datasetName,
                                 const QString& shownName) {
    return loadTemplate(fileName, datasetName, shownName);
}

void TfmWait::PreviewOrPrintReport() {
    previewOrPrint();
}

QString TfmWait::SplitAmountDigits(const QString& amount) const {
    return QString::fromStdString(hestova::splitAmountDigits(amount.toStdString()));
}

QString TfmWait::AmountInWords(const QString& amount) const {
    return QString::fromStdString(hestova::amountInWords(amount.toStdString()));
}

QString TfmWait::DigitToCapital(const QString& digit) const {
    return QString::fromStdString(hestova::digitToCapital(digit.toStdString()));
}

void TfmMain::actTestPrintExecute() {
    DM->qrReport.close();
    DM->qrReport.open("select count(*) from 用户表 ");
    if (!loadTemplate("test.fr3", "rDBRK"))
        return;
    report().preview(this, [this](QDialog& dialog) { return zv::forms::showModal(dialog, this); });
}
