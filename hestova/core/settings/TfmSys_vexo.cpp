/*
 * Edits the system parameters: the first tab shows sysvexo rows (code and content) as switches,
 * value boxes and invoice word ticks, together with a few ini values, and the second tab lists
 * v_syslog rows for "系统设置". Every show reloads the ini values, the log and the parameters, and any
 * required parameter the table lacks is shown as unset. Save re-reads the table, refuses invalid
 * input before writing anything, writes the ini values, then compares each stored row with its
 * widget to build a list of Change entries. Those entries are written and logged in one retried
 * transaction, and codes that another administrator added meanwhile are reported and reloaded.
 */
#include "TfmSys_vexo.h"

#include "HelpActions.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/number_box.h"
#include "odbc/transaction_retry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

using hestova::qv;

namespace {

// The switches: code, box caption, the group they are shown in, and the label of the change log.
struct SwitchRow {
    // Key into sysvexo and into switches_; each code appears once in kSwitches.
    int code;
    const char* caption;
    // An empty group puts the switch in the 功能设置 box instead of a print row.
    const char* group;
    const char* label;
};

// Sixteen switches; entries that share a group caption are laid out on one row in the order listed
// here.
constexpr SwitchRow kSwitches[] = {
    {10011, "质检", "入库凭证打印：", "入库-录入打印"},   {10012, "毛重", "入库凭证打印：", "入库-毛重打印"},
    {10013, "皮重", "入库凭证打印：", "入库-皮重打印"},   {1101, "结算", "入库凭证打印：", "入库-结算打印"},
    {20011, "质检", "出库凭证打印：", "出库-录入打印"},   {20012, "毛重", "出库凭证打印：", "出库-毛重打印"},
    {20013, "皮重", "出库凭证打印：", "出库-皮重打印"},   {30011, "质检", "外购凭证打印：", "外购-录入打印"},
    {30012, "毛重", "外购凭证打印：", "外购-毛重打印"},   {30013, "皮重", "外购凭证打印：", "外购-皮重打印"},
    {1002, "打开摄像头功能：", "", "摄像头功能"},         {1003, "打开称重器功能：", "", "称重器功能"},
    {1004, "打开身份证阅读器：", "", "身份证阅读器功能"}, {1006, "单价手工修改：", "", "单价可修改功能"},
    {1007, "打印不要预览：", "", "打印不预览"},           {1010, "输入水分固定：", "", "固定水分"},
};

// A linear search; returns null for a code not in kSwitches, and callers pass only codes that have
// a box in switches_, which holds the same codes.
const SwitchRow* switchRow(int code) {
    for (const SwitchRow& row : kSwitches)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The words of the invoice field string in their fixed order, with their boxes.
constexpr std::pair<const char*, const char*> kInvoiceWords[] = {
    {"等级", "cbDJ"},    {"水分", "cbSF"},       {"杂质", "cbZZ"},       {"毛重", "cbMZ"},
    {"皮重", "cbPZ"},    {"掺杂扣重", "cbCZKZ"}, {"化验单号", "cbHYDH"}, {"检质员", "cbJZY"},
    {"检斤员", "cbJJY"}, {"录入员", "cbLRY"},    {"结算员", "cbJSY"},    {"车种", "cbCZ"},
    {"车号", "cbCH"},    {"卸车费", "cbXCF"},
};

// The choice that valueChange falls back to when the box holds anything else.
const QString kGradeAndMoisture = QStringLiteral("等级+水分");

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(editable);
    combo->addItems(items);
    return combo;
}

// Numbers compare by value when both texts are numbers, otherwise as text.
bool sameValue(const QString& stored, const QString& value, bool numeric) {
    if (numeric) {
        bool storedIsNumber = false, valueIsNumber = false;
        const double a = stored.trimmed().toDouble(&storedIsNumber);
        const double b = value.trimmed().toDouble(&valueIsNumber);
        if (storedIsNumber && valueIsNumber)
            return a == b;
    }
    return stored == value;
}

// False when nothing was written: a parameter to be added that another administrator added meanwhile.
bool writeParameter(int code, const QString& value, bool added) {
    const std::int64_t key = code;
    if (added)
        return zv::odbc::execAlone(DM->ado,
                                   "insert into sysvexo(code,content) select ?,? from dual "
                                   "where not exists (select 1 from sysvexo where code=?)",
                                   {key, qv(value), key}) > 0;
    fmWait->ExecSQL("update sysvexo set content=? where code=?", {qv(value), key});
    return true;
}

} // namespace

// qrLog runs on the same connection as the parameter queries.
TfmSys_vexo::TfmSys_vexo(QWidget* owner) : QDialog(owner), qrLog(DM->ado) {
    setObjectName("fmSys_vexo");
    setWindowTitle("系统参数设置");
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    auto* page = new QWidget;
    auto* pageLayout = new QGridLayout(page);

    // Switches: the print switches by voucher kind, then the device and entry switches.
    QHash<QString, QHBoxLayout*> printGroups;
    auto* devices = new QGroupBox("功能设置", page);
    auto* deviceLayout = new QVBoxLayout(devices);
    auto* prints = new QGroupBox("凭证打印", page);
    auto* printLayout = new QFormLayout(prints);
    for (const SwitchRow& row : kSwitches) {
        auto* box = new QCheckBox(row.caption, page);
        box->setObjectName(QString("sys%1").arg(row.code));
        // switches_ maps each code to its box and is how load, save and showUnset find switches.
        switches_.insert(row.code, box);
        // A switch shown unset is set once it is clicked, and then only turns on and off.
        connect(box, &QCheckBox::stateChanged, this, [this, box, caption = row.caption](int state) {
            zv::forms::guard(this, [&] {
                if (state != Qt::PartiallyChecked && box->isTristate()) {
                    box->setTristate(false);
                    box->setText(caption);
                }
            });
        });
        if (*row.group) {
            QHBoxLayout*& line = printGroups[row.group];
            if (!line) {
                line = new QHBoxLayout;
                printLayout->addRow(row.group, line);
            }
            line->addWidget(box);
        } else {
            deviceLayout->addWidget(box);
        }
    }
    pageLayout->addWidget(prints, 0, 0);
    pageLayout->addWidget(devices, 0, 1);

    auto* prices = new QGroupBox("计价设置", page);
    auto* priceLayout = new QFormLayout(prices);
    edtGLXS = lineEdit(prices, "edtGLXS", "14");
    edtKLBZ = lineEdit(prices, "edtKLBZ", "1.2");
    edtRS = lineEdit(prices, "edtRS", "1.0");
    edtFuDa = lineEdit(prices, "edtFuDa", "_复打");
    edtQJFS = comboBox(prices, "edtQJFS", {kGradeAndMoisture, "水分"}, true);
    edtXCF = lineEdit(prices, "edtXCF", "2");
    edtSFKJ = lineEdit(prices, "edtSFKJ", "0");
    edtDanjiaJD = comboBox(prices, "edtDanjiaJD", {"3", "4"}, true);
    cbxSJFS = comboBox(prices, "cbxSJFS", {"标准单价", "实际单价"}, false);
    priceLayout->addRow("标准水分:", edtGLXS);
    priceLayout->addRow("扣量标准:", edtKLBZ);
    priceLayout->addRow("让   水:", edtRS);
    priceLayout->addRow("复打：", edtFuDa);
    priceLayout->addRow("取价方式:", edtQJFS);
    priceLayout->addRow("卸车费(元/吨):", edtXCF);
    priceLayout->addRow("水分扣价:", edtSFKJ);
    auto* decimals = new QHBoxLayout;
    decimals->addWidget(edtDanjiaJD);
    decimals->addWidget(new QLabel("位", prices));
    priceLayout->addRow("单价取小数点后", decimals);
    priceLayout->addRow("算价方式：", cbxSJFS);
    pageLayout->addWidget(prices, 1, 0);

    gbInvoice = new QGroupBox("发票打印字符串", page);
    gbInvoice->setObjectName("gbInvoice");
    auto* invoiceLayout = new QGridLayout(gbInvoice);
    int position = 0;
    for (const auto& [word, name] : kInvoiceWords) {
        auto* box = new QCheckBox(word, gbInvoice);
        box->setObjectName(name);
        invoiceBoxes_.insert(word, box);
        // Four ticks per grid row, so the fourteen words fill rows 0 to 2 and two cells of row 3.
        invoiceLayout->addWidget(box, position / 4, position % 4);
        ++position;
    }
    pageLayout->addWidget(gbInvoice, 1, 1);

    auto* counters = new QGroupBox("凭证号与单位", page);
    auto* counterLayout = new QFormLayout(counters);
    edtRKPZH = lineEdit(counters, "edtRKPZH", "0");
    edtCKPZH = lineEdit(counters, "edtCKPZH", "0");
    edtWGPZH = lineEdit(counters, "edtWGPZH", "0");
    cbxDanwei = comboBox(counters, "cbxDanwei", {"公斤", "吨"}, false);
    cxMsg = new QCheckBox("打开发短信功能：", counters);
    cxMsg->setObjectName("cxMsg");
    counterLayout->addRow("入库起始凭证号:", edtRKPZH);
    counterLayout->addRow("出库起始凭证号:", edtCKPZH);
    counterLayout->addRow("外购起始凭证号:", edtWGPZH);
    counterLayout->addRow("打印单位", cbxDanwei);
    counterLayout->addRow(cxMsg);
    pageLayout->addWidget(counters, 2, 0);

    gbUpload = new QGroupBox("上传设置", page);
    gbUpload->setObjectName("gbUpload");
    auto* uploadLayout = new QFormLayout(gbUpload);
    edtServer = lineEdit(gbUpload, "edtServer", "");
    uploadLayout->addRow("上传服务器地址：", edtServer);
    pageLayout->addWidget(gbUpload, 2, 1);
    pcMain->addTab(page, "系统设置");

    auto* logPage = new QWidget;
    auto* logLayout = new QVBoxLayout(logPage);
    DBGrid1 = new QTableView(logPage);
    DBGrid1->setObjectName("DBGrid1");
    zv::forms::attachGrid(DBGrid1, qrLog)
        ->setColumns({{"编号", ""},
                      {"修改人", ""},
                      {"姓名", ""},
                      {"功能描述", ""},
                      {"修改时间", ""},
                      {"修改内容", ""},
                      {"备注", ""}});
    DBMemo1 = new QPlainTextEdit(logPage);
    DBMemo1->setObjectName("DBMemo1");
    // The memo shows the 修改内容 column of the log row selected in the grid.
    zv::forms::bindMemo(DBMemo1, qrLog, "修改内容");
    DBMemo1->setReadOnly(true);
    logLayout->addWidget(DBGrid1, 2);
    logLayout->addWidget(DBMemo1, 1);
    pcMain->addTab(logPage, "修改日志");

    btnSave = new QPushButton("保存设置", this);
    btnSave->setObjectName("btnSave");
    bbnOut = new QPushButton("导出修改日志", this);
    bbnOut->setObjectName("bbnOut");
    btnExit = new QPushButton("关闭", this);
    btnExit->setObjectName("btnExit");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnSave, bbnOut, btnExit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TfmSys_vexo::btnSaveClick);
    connect(bbnOut, &QPushButton::clicked, this, &TfmSys_vexo::bbnOutClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);

    using zv::forms::NumberKind;
    // These five boxes accept decimals; edtFuDa and edtServer are free text and get no number
    // check.
    for (QLineEdit* number : {edtGLXS, edtKLBZ, edtRS, edtXCF, edtSFKJ})
        zv::forms::makeNumberBox(number, NumberKind::Decimal);
    // The decimal-places box is an editable combo box and is checked as an integer.
    zv::forms::makeNumberBox(edtDanjiaJD, NumberKind::Integer, "单价小数位数");
    for (QLineEdit* counter : {edtRKPZH, edtCKPZH, edtWGPZH})
        zv::forms::makeNumberBox(counter, NumberKind::Integer);
    zv::forms::letLeaveNumberBoxes(btnExit);

    hestova::addHelpActions(this, "sys");
}

TfmSys_vexo::~TfmSys_vexo() = default;

void TfmSys_vexo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Unlike the SMS dialog, this load runs on every show, so reopening discards unsaved edits and
    // shows the stored values.
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void TfmSys_vexo::FormShow() {
    edtRKPZH->setText(fmWait->IniReadString("录入", "入库凭证号", "0"));
    edtCKPZH->setText(fmWait->IniReadString("出库", "出库凭证号", "0"));
    edtWGPZH->setText(fmWait->IniReadString("外购", "外购凭证号", "0"));
    // Stored "1" shows 吨; any other value, including the default "0", shows 公斤.
    cbxDanwei->setCurrentText(fmWait->IniReadString("登录", "公斤吨", "0") == "1" ? "吨" : "公斤");
    // Only "1" ticks the box; a missing key reads "-1" and leaves it unticked.
    cxMsg->setChecked(fmWait->IniReadString("短信", "msgPpen", "-1") == "1");
    openLog();
    showParameters();

    // Without right 2 the boxes stay editable but nothing can be saved, exported or changed in the
    // upload group.
    const bool mayEdit = fmMain->GetModuleRight("Sys_vexo") >= 2;
    gbUpload->setEnabled(mayEdit);
    btnSave->setEnabled(mayEdit);
    bbnOut->setEnabled(mayEdit);
}

void TfmSys_vexo::showParameters() {
    // Rows are applied in query order, and a code that is null or no integer becomes 0, which
    // matches no widget.
    const auto rows = DM->ado.query("select code,content from sysvexo");
    QSet<int> storedCodes;
    for (const auto& row : rows.rows) {
        const int code = static_cast<int>(row.at(0).toInteger().value_or(0));
        const QString content = hestova::textOf(row.at(1));
        storedCodes.insert(code);
        if (QCheckBox* box = switches_.value(code)) {
            // The settlement switch is ticked only by "1"; every other switch is ticked by
            // anything but "0", e.g. an empty content ticks them.
            box->setChecked(code == hestova::kSettlementPrintsVoucher ? content == "1" : content != "0");
            continue;
        }
        switch (code) {
        case hestova::kStandardMoisture:
            edtGLXS->setText(content);
            break;
        case hestova::kDeductionStandard:
            edtKLBZ->setText(content);
            break;
        case hestova::kMoistureAllowance:
            edtRS->setText(content);
            break;
        case hestova::kReprintMark:
            edtFuDa->setText(content);
            break;
        case hestova::kPriceLookupMode:
            edtQJFS->setEditText(content);
            break;
        case hestova::kUnloadingFee:
            edtXCF->setText(content);
            break;
        case hestova::kMoisturePriceDeduction:
            edtSFKJ->setText(content);
            break;
        case hestova::kPriceDecimals:
            edtDanjiaJD->setEditText(content);
            break;
        case hestova::kPricingMode:
            cbxSJFS->setCurrentText(content);
            break;
        case hestova::kInvoiceFields:
            // Words are matched as substrings, so their order and the "+" separators in the stored
            // text do not matter.
            ShowInvoiceFields(content);
            break;
        case hestova::kUploadServer:
            edtServer->setText(content);
            break;
        default:
            break;
        }
    }
    // Runs after all stored rows are shown, so only codes the table lacks are marked unset.
    for (const int code : hestova::requiredParameters())
        if (!storedCodes.contains(code))
            showUnset(code);
}

void TfmSys_vexo::openLog() {
    qrLog.close();
    // Newest entry first.
    qrLog.open("select * from v_syslog where 功能描述='系统设置' order by 编号 desc");
}

// Ticked words are joined in table order, each followed by "+", e.g. 等级 and 水分 ticked give
// "等级+水分+".
QString TfmSys_vexo::InvoiceFieldsText() const {
    QString text;
    for (const auto& [word, name] : kInvoiceWords)
        if (invoiceBoxes_.value(word)->isChecked())
            text += QString(word) + "+";
    return text;
}

void TfmSys_vexo::ShowInvoiceFields(const QString& text) {
    for (const auto& [word, name] : kInvoiceWords)
        if (text.contains(word))
            invoiceBoxes_.value(word)->setChecked(true);
}

void TfmSys_vexo::writeIniSettings() {
    fmWait->IniWriteString("录入", "入库凭证号", edtRKPZH->text());
    fmWait->IniWriteString("出库", "出库凭证号", edtCKPZH->text());
    fmWait->IniWriteString("外购", "外购凭证号", edtWGPZH->text());
    // Saved as "1" for 吨 and "0" for 公斤, the mapping FormShow reads back.
    fmWait->IniWriteString("登录", "公斤吨", cbxDanwei->currentText() == "吨" ? "1" : "0");
    // Uses the same key "msgPpen" that FormShow reads.
    fmWait->IniWriteString("短信", "msgPpen", cxMsg->isChecked() ? "1" : "0");
}

// A switch that a window reads as an integer and cannot do without takes the box's value also from a
// value that is no integer; the others change only from "0" or "1".
std::optional<TfmSys_vexo::Change> TfmSys_vexo::switchChange(int code, const QString& stored) const {
    const bool ticked = switches_.value(code)->isChecked();
    const QString label = switchRow(code)->label;
    if (stored == "0" && ticked)
        return Change{code, "1", " " + label + " -> 从关闭到打开; "};
    if (stored == "1" && !ticked)
        return Change{code, "0", " " + label + " -> 从打开到关闭; "};
    bool integer = false;
    stored.trimmed().toInt(&integer);
    const std::vector<int> required = hestova::requiredParameters();
    if (!integer && std::ranges::find(required, code) != required.end())
        return Change{code, ticked ? "1" : "0",
                      " " + label + " -> 从“" + stored + "”改为" + (ticked ? "打开" : "关闭") + "; "};
    return std::nullopt;
}

// Only these three required codes have a box that can be shown unset; any other code gives null.
QLineEdit* TfmSys_vexo::requiredNumberBox(int code) const {
    switch (code) {
    case hestova::kStandardMoisture:
        return edtGLXS;
    case hestova::kDeductionStandard:
        return edtKLBZ;
    case hestova::kMoistureAllowance:
        return edtRS;
    default:
        return nullptr;
    }
}

// A parameter the depot lacks shows no value, so that nobody takes a value for one that is stored.
void TfmSys_vexo::showUnset(int code) {
    // A partial tick plus the suffix marks the switch; the stateChanged handler removes both once
    // the user clicks it.
    if (QCheckBox* box = switches_.value(code)) {
        box->setCheckState(Qt::PartiallyChecked);
        box->setText(QString("%1（未设置）").arg(switchRow(code)->caption));
    } else if (QLineEdit* box = requiredNumberBox(code)) {
        box->clear();
        box->setPlaceholderText("未设置");
    }
}

// A code with neither a switch nor one of the three boxes never counts as unset, so Save always
// tries to add it when missing.
bool TfmSys_vexo::leftUnset(int code) const {
    if (const QCheckBox* box = switches_.value(code))
        return box->checkState() == Qt::PartiallyChecked;
    const QLineEdit* box = requiredNumberBox(code);
    return box != nullptr && box->text().trimmed().isEmpty();
}

// A parameter that a window cannot do without and the depot lacks is added with the value given.
std::optional<TfmSys_vexo::Change> TfmSys_vexo::addedRow(int code) {
    // "未设置" stands in for the missing content, so it differs from any value given: a switch takes
    // the box's value because it is no integer, and a value box logs "未设置 -> value".
    const QString notSet = "未设置";
    std::optional<Change> change =
        switches_.contains(code) ? switchChange(code, notSet) : valueChange(code, notSet);
    if (change)
        change->added = true;
    return change;
}

// A numeric field's value in general form; a field that is 0 or no number shows "0".
QString TfmSys_vexo::numericField(int code, QLineEdit* field) {
    // A field that is zero or no number is reset to "0", with a reminder only for 扣量标准 and 卸车费;
    // the text stored is generalNumberText of the number, not the typed text.
    const double number = hestova::parameterNumber(field->text());
    if (number == 0.0) {
        if (code == hestova::kDeductionStandard)
            zv::forms::showMessage(this, "提醒，扣量标准设置为0，或者是非数字！");
        else if (code == hestova::kUnloadingFee)
            zv::forms::showMessage(this, "提醒，卸车费设置为0，或者是非数字！");
        field->setText("0");
    }
    return hestova::generalNumberText(number);
}

std::optional<TfmSys_vexo::Change> TfmSys_vexo::valueChange(int code, const QString& stored) {
    QString value;
    QString prefix;
    bool numeric = false;
    switch (code) {
    case hestova::kStandardMoisture:
        // The standard moisture is taken as typed, without numericField; Save refuses it below 10
        // instead.
        value = edtGLXS->text();
        prefix = " 干粮系数修改 ";
        numeric = true;
        break;
    case hestova::kDeductionStandard:
        value = numericField(code, edtKLBZ);
        prefix = " 扣量标准修改 ";
        numeric = true;
        break;
    case hestova::kMoistureAllowance:
        value = numericField(code, edtRS);
        prefix = " 让水修改 ";
        numeric = true;
        break;
    case hestova::kReprintMark:
        value = edtFuDa->text();
        prefix = " 复打字样修改 ";
        break;
    case hestova::kPriceLookupMode:
        // Any text besides the two choices is replaced in the box before it is read, e.g. a typed
        // "等级" is saved as "等级+水分".
        if (edtQJFS->currentText() != kGradeAndMoisture && edtQJFS->currentText() != "水分")
            edtQJFS->setEditText(kGradeAndMoisture);
        value = edtQJFS->currentText();
        prefix = " 取价方式修改 ";
        break;
    case hestova::kUnloadingFee:
        value = numericField(code, edtXCF);
        prefix = " 卸车费修改 ";
        numeric = true;
        break;
    case hestova::kMoisturePriceDeduction:
        value = numericField(code, edtSFKJ);
        prefix = "水分扣价修改 ";
        numeric = true;
        break;
    case hestova::kPriceDecimals: {
        // The combo box is editable, so lineEdit() gives the box that numericField can check and
        // reset.
        QLineEdit* field = edtDanjiaJD->lineEdit();
        value = numericField(code, field);
        prefix = " 单价小数位数修改 ";
        numeric = true;
        break;
    }
    case hestova::kPricingMode:
        value = cbxSJFS->currentText();
        prefix = "算价方式修改 ";
        break;
    case hestova::kInvoiceFields:
        value = InvoiceFieldsText();
        prefix = " 发票字符串修改 ";
        break;
    case hestova::kUploadServer:
        value = edtServer->text();
        prefix = " 上传服务器地址： ";
        break;
    default:
        return std::nullopt; // 1005, 4001, 4002 and unknown codes are not edited here
    }
    // An unchanged value gives no Change, so the row is neither written nor logged.
    if (sameValue(stored, value, numeric))
        return std::nullopt;
    // The log entry reads as the prefix, the old value, " -> ", the new value and ";".
    return Change{code, value, prefix + stored + " -> " + value + ";"};
}

void TfmSys_vexo::btnSaveClick() {
    zv::forms::guard(this, [this] {
        // The table is re-read so that each widget is compared with the current content, including
        // values that others changed after this window was shown.
        const auto rows = DM->ado.query("select code,content from sysvexo");
        auto codeOf = [](const zv::odbc::Row& row) {
            return static_cast<int>(row.at(0).toInteger().value_or(0));
        };

        QSet<int> storedCodes;
        for (const auto& row : rows.rows)
            storedCodes.insert(codeOf(row));
        // A missing parameter is added only when given a value; left unset, it stays missing.
        std::vector<int> added;
        // A required code counts as added only when the table lacks it and its widget was given a
        // value.
        for (const int code : hestova::requiredParameters())
            if (!storedCodes.contains(code) && !leftUnset(code))
                added.push_back(code);

        // Every refusing rule is checked before anything is written.
        if (!zv::forms::checkNumberBoxes(this))
            return;
        // Standard moisture is checked only when it will be written: it is stored, or it was given
        // a value; e.g. "9" is refused, while an unset missing parameter is not checked.
        const bool writesStandardMoisture =
            storedCodes.contains(hestova::kStandardMoisture) || !leftUnset(hestova::kStandardMoisture);
        if (writesStandardMoisture && hestova::parameterNumber(edtGLXS->text()) < 10) {
            zv::forms::showMessage(this, "提醒，干粮系数不能设置小于10！");
            return;
        }

        // The ini values are written before any parameter is compared, so they are saved even when
        // no parameter changed.
        writeIniSettings();
        std::vector<Change> changes;
        bool pricingMode = false;
        for (const auto& row : rows.rows) {
            const int code = codeOf(row);
            const QString stored = hestova::textOf(row.at(1));
            // Set whenever the pricing mode row exists, changed or not, so LoadPriceMode runs
            // after every save that finds it.
            pricingMode = pricingMode || code == hestova::kPricingMode;
            auto change = switches_.contains(code) ? switchChange(code, stored) : valueChange(code, stored);
            if (change)
                changes.push_back(*change);
        }
        for (const int code : added)
            if (auto change = addedRow(code))
                changes.push_back(*change);

        // Where each is set, of the parameters another administrator added meanwhile.
        QStringList kept;
        if (!changes.empty()) {
            // kept is cleared at the start of each attempt, so a retried transaction does not list
            // a code twice; the log entry is written within the same transaction as the
            // parameters.
            zv::odbc::withTransactionRetry(DM->ado, [&](int) {
                kept.clear();
                QString written;
                for (const Change& change : changes) {
                    // False only for an addition that another administrator made first; that
                    // change's entry is left out of the log.
                    if (writeParameter(change.code, change.value, change.added))
                        written += change.entry;
                    else
                        kept << "“" + hestova::parameterField(change.code) + "”";
                }
                if (!written.isEmpty())
                    fmWait->WriteLog("系统设置", written);
            });
        }
        if (pricingMode)
            fmMain->LoadPriceMode();
        // The log is reopened only when there were changes to write, so it shows the new entry.
        if (!changes.empty())
            openLog();
        if (kept.isEmpty()) {
            zv::forms::showMessage(this, "保存成功!");
            return;
        }
        // The table is reloaded so that the boxes show the values the other administrator set,
        // then the kept codes are named in the message.
        showParameters();
        zv::forms::showMessage(this, "以下参数已由其他管理员设置，本次没有修改：" + kept.join("、") +
                                         "。窗口中已显示其现在的值，其余设置已保存。");
    });
}

void TfmSys_vexo::bbnOutClick() {
    // Exports the log grid together with the rows of qrLog under the name "系统设置".
    zv::forms::guard(this, [this] { fmWait->ExportDBGridToExcel("系统设置", DBGrid1, qrLog); });
}
