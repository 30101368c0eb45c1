/*
 * Builds a voucher entry dialog from an EntryProfile. Each profile field becomes a combo box or
 * line edit bound to a column of the record dataset, laid out in the grid unless hidden. On the
 * first show, FormShow prepares a new voucher: the record is reopened, a row is appended and
 * numbered, and then the lists, ini defaults and lookups fill it. SaveEntry checks the right level
 * and the typed values and lets a subclass set columns in prepareSave. storeVoucher then inserts
 * and stamps the row through save_, which can take a new number and find a save whose answer was
 * lost (findStored). After the save the voucher may be printed, and the dialog either closes or
 * starts a new voucher.
 */
#include "TfmEntryWindow.h"

#include "HelpActions.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "VoucherRanges.h"
#include "WindowButtons.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/number_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace hestova::workflows {
namespace {

// Each visible field takes two grid columns, label then editor, so a row holds three fields. For
// example, slot 4 (the fifth visible field) goes to row 4/3 = 1, columns 2·(4%3) = 2 and 3.
constexpr int kFieldsPerRow = 3;
// showWholeIdNumber sizes the box for one character more than this.
constexpr int kIdNumberLength = 18;

} // namespace

TfmEntryWindow::TfmEntryWindow(const EntryProfile& profile, QWidget* owner, int rightLevel)
    : TfmEntryWindow(profile, nullptr, owner, rightLevel) {}

TfmEntryWindow::TfmEntryWindow(const EntryProfile& profile, zv::data::Dataset& record, QWidget* owner,
                               int rightLevel)
    : TfmEntryWindow(profile, &record, owner, rightLevel) {}

// Both public constructors delegate here. With no record, the window owns a new Dataset on DM->ado
// and record_ refers to it; ownRecord_ is declared before record_, so it is built first and the
// dereference is valid. Otherwise record_ refers to the caller's dataset, which must outlive the
// window. save_ is named "录入/" plus the counter table, and it calls back into findStored to look
// for a lost save.
TfmEntryWindow::TfmEntryWindow(const EntryProfile& profile, zv::data::Dataset* record, QWidget* owner,
                               int rightLevel)
    : QDialog(owner), RightLevel(rightLevel), profile_(profile),
      ownRecord_(record == nullptr ? std::make_unique<zv::data::Dataset>(DM->ado) : nullptr),
      record_(record == nullptr ? *ownRecord_ : *record),
      save_(QString("录入/") + profile.flow.counter.table, DM->ado,
            [this](const CheckedSave::Written& written, bool show) { return findStored(written, show); }) {
    setObjectName(profile.windowClass);
    setWindowTitle(profile.caption);

    auto* layout = new QVBoxLayout(this);
    // The dialog cannot be shrunk below what the field grid and the button row need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    grid_ = new QGridLayout;
    layout->addLayout(grid_);
    buttons_ = new QHBoxLayout;
    layout->addLayout(buttons_);

    bbnOK = makeButton(this, "bbnOK", "确认并打印");
    bbnOKNew = makeButton(this, "bbnOKNew", "打印并产生新凭证");
    bbnSetDefault = makeButton(this, "bbnSetDefault", "保存当前值为默认值");
    bbnCancel = makeButton(this, "bbnCancel", "取消并且关闭");
    for (QPushButton* button : {bbnOK, bbnOKNew, bbnSetDefault, bbnCancel})
        buttons_->addWidget(button);
    connect(bbnOK, &QPushButton::clicked, this, &TfmEntryWindow::bbnOKClick);
    connect(bbnOKNew, &QPushButton::clicked, this, &TfmEntryWindow::bbnOKNewClick);
    connect(bbnSetDefault, &QPushButton::clicked, this, &TfmEntryWindow::bbnSetDefaultClick);
    connect(bbnCancel, &QPushButton::clicked, this, &TfmEntryWindow::bbnCancelClick);
    zv::forms::letLeaveNumberBoxes(bbnCancel);

    addHelpActions(this, profile.flow.helpArea);

    // This runs after grid_ exists, because buildFields places every label and editor in it.
    buildFields();
}

TfmEntryWindow::~TfmEntryWindow() = default;

// Builds one editor per profile field, in profile order. List fields become editable combo boxes
// that never add typed text as an item; all others become line edits, which are read-only for
// ReadOnly. Each editor is named after field.control so that control, list, edit and text can find
// it later. Hidden fields keep a bound editor but take no slot, so the visible fields stay packed.
void TfmEntryWindow::buildFields() {
    int slot = 0;
    for (const EntryField& field : profile_.fields) {
        QWidget* editor = nullptr;
        if (field.kind == EditorKind::List) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            zv::forms::bindComboBox(combo, record_, field.column);
            editor = combo;
        } else {
            auto* line = new QLineEdit(this);
            line->setReadOnly(field.kind == EditorKind::ReadOnly);
            zv::forms::bindLineEdit(line, record_, field.column);
            editor = line;
        }
        editor->setObjectName(field.control);
        setVoucherRange(editor, QString::fromUtf8(field.column));
        if (field.kind == EditorKind::Hidden) {
            editor->hide();
            continue;
        }
        auto* label = new QLabel(field.label, this);
        label->setBuddy(editor);
        grid_->addWidget(label, slot / kFieldsPerRow, 2 * (slot % kFieldsPerRow));
        grid_->addWidget(editor, slot / kFieldsPerRow, 2 * (slot % kFieldsPerRow) + 1);
        ++slot;
    }
}

QWidget* TfmEntryWindow::control(const char* name) const {
    return findChild<QWidget*>(name);
}

QComboBox* TfmEntryWindow::list(const char* name) const {
    return findChild<QComboBox*>(name);
}

// Only direct children are searched, so a line edit inside another widget, such as an editable
// combo box's own editor, is never matched.
QLineEdit* TfmEntryWindow::edit(const char* name) const {
    return findChild<QLineEdit*>(name, Qt::FindDirectChildrenOnly);
}

// A combo box with the name wins over a line edit. A name with neither gives the empty string,
// which ValidateEntry then treats as missing.
QString TfmEntryWindow::text(const char* name) const {
    if (const QComboBox* combo = list(name))
        return combo->currentText();
    if (const QLineEdit* line = edit(name))
        return line->text();
    return {};
}

void TfmEntryWindow::setColumn(const char* column, const QString& text) {
    record_.fieldByName(column).setText(text.toStdString());
}

void TfmEntryWindow::setColumn(const char* column, zv::data::Value value) {
    record_.fieldByName(column).setValue(std::move(value));
}

bool TfmEntryWindow::isDigitKey(int key) {
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

void TfmEntryWindow::showWholeIdNumber(QLineEdit* box) {
    // Width of nineteen '8' characters (one spare beyond the 18 digits) plus room for the frame.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(kIdNumberLength + 1, '8')) +
                         kEditFrameWidth);
}

void TfmEntryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so only the first show runs FormShow. Showing the window
    // again after hiding it keeps the current voucher.
    if (std::exchange(shown_, true))
        return;
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

// The order matters. The record is reopened on the counter table with 流水号 as its update key, and
// one row is appended. The number given to that row is kept in shownNumber_ so SaveEntry can tell
// when the save had to take another number. The subclass hook, lists, defaults and ID card fill
// the row in that order. Only at the end are the save buttons enabled, and only for a right level
// of 2 or more.
void TfmEntryWindow::NewVoucher() {
    // A voucher not wholly prepared (the server cut off) cannot be saved.
    enableSaving(false);
    record_.close();
    record_.setSql(std::string("select * from ") + profile_.flow.counter.table + " where 凭证号=0");
    record_.setUpdateTable(profile_.flow.counter.table, {"流水号"});
    record_.open();
    record_.append();
    shownNumber_ = NextVoucherNo();
    setColumn("凭证号", zv::data::Value(shownNumber_));
    setColumn("分厂", qv(fmMain->Branch));
    prepareVoucher(shownNumber_);
    FillLists();
    LoadDefaults();
    FillFromIdCard();
    if (QWidget* first = control(profile_.firstFocus))
        first->setFocus();
    enableSaving(canSave());
}

void TfmEntryWindow::enableSaving(bool editing) {
    for (QPushButton* button : {bbnOK, bbnOKNew, bbnSetDefault})
        button->setEnabled(editing);
}

// Does nothing here; a subclass uses it to copy the number into columns of its own.
void TfmEntryWindow::prepareVoucher(qint64) {}

qint64 TfmEntryWindow::NextVoucherNo() {
    return workflows::NextVoucherNo(profile_.flow.counter);
}

// Only fields with a listSql get their items from the database; the other boxes keep whatever
// items they already hold.
void TfmEntryWindow::FillLists() {
    for (const EntryField& field : profile_.fields)
        if (field.listSql != nullptr)
            fmWait->FillDBCombo(field.listSql, list(field.control));
}

// Looks up the grade, then the form only when the profile asks for it.
void TfmEntryWindow::defaultLookups() {
    LookupGrade();
    if (profile_.formLookup)
        LookupForm();
}

void TfmEntryWindow::LoadDefaults() {
    // The flag is set for the whole call and restored when the scope ends, even on an exception.
    // While it is set, LookupGrade stays silent about a default test weight that lies out of
    // range.
    const QScopedValueRollback filling(fillingDefaults_, true);
    // Each field with an ini key takes its value from the counter's ini section, or
    // field.iniDefault when the key is absent.
    for (const EntryField& field : profile_.fields)
        if (field.iniKey != nullptr)
            setColumn(field.column, fmWait->IniReadString(profile_.flow.counter.iniSection, field.iniKey,
                                                          field.iniDefault));
    defaultLookups();

    const int printSwitch = profile_.flow.entry.printSwitch;
    // In the non-strict case, text that is not a number converts to 0 through toInt, which turns
    // printing off.
    PrintSwitch = profile_.strictPrintSwitch ? integerParameter(printSwitch)
                                             : readSystemParameter(printSwitch).trimmed().toInt();
    const bool printing = PrintSwitch == 1;
    bbnOK->setText(printing ? "确认并打印" : "确认并关闭");
    bbnOKNew->setText(printing ? "确认打印并生成新凭证" : "确认并生成新凭证");
    // Looked up again after the print switch is read, still under fillingDefaults_.
    LookupGrade();
}

// Writes the current screen text of each ini-keyed control back to the same section and key that
// LoadDefaults reads.
void TfmEntryWindow::SaveDefaults() {
    for (const EntryField& field : profile_.fields)
        if (field.iniKey != nullptr)
            fmWait->IniWriteString(profile_.flow.counter.iniSection, field.iniKey, text(field.control));
    zv::forms::showMessage(this, "设置默认值成功！");
}

void TfmEntryWindow::LookupGrade() {
    // Nothing changes while the test weight is missing, has two characters or fewer after
    // trimming, or is not a number. For example, "66" is skipped while typing, but "660" is looked
    // up.
    QComboBox* testWeight = list("edtRZ");
    if (testWeight == nullptr || testWeight->currentText().trimmed().length() <= 2 ||
        !zv::forms::holdsNumber(testWeight))
        return;
    // The grade is the 等级 of the foodlevel row whose weight range holds the test weight for the
    // chosen variety and nature.
    std::optional<zv::data::Value> grade;
    if (const auto weight = zv::Decimal::parse(testWeight->currentText().toStdString()))
        grade = DM->ado.queryValue(
            "select 等级 from foodlevel where 原粮品名=? and 收购性质=? and 最大容重>=? and 最小容重<=?",
            {qv(text("edtYLPM")), qv(text("edtSGXZ")), *weight, *weight});
    // No matching row, or a weight that does not parse, clears 容重 and leaves 等级 empty.
    if (!grade) {
        setColumn("容重", zv::data::Value());
        // A default outside the depot's grades is left empty: no error of the clerk's.
        if (!fillingDefaults_)
            zv::forms::showMessage(this, "容重输入有误！超出了容重范围");
    }
    setColumn("等级", qv(grade ? textOf(*grade) : QString()));
}

void TfmEntryWindow::LookupForm() {
    const QString moisture = text("edtSF").trimmed();
    // An empty or non-numeric moisture leaves 型态 as it is.
    if (moisture.isEmpty() || !zv::forms::holdsNumber(list("edtSF")))
        return;
    // The form is taken from the stock row whose moisture range holds the value; a value that does
    // not parse sets 型态 empty.
    const auto value = zv::Decimal::parse(moisture.toStdString());
    const QString form =
        !value ? QString()
               : fmWait->QueryValue(
                     "select 型态 from stock where 原粮品名=? and 收购性质=? and 最大水分>=? and 最小水分<=?",
                     {qv(text("edtYLPM")), qv(text("edtSGXZ")), *value, *value});
    setColumn("型态", qv(form));
}

bool TfmEntryWindow::ValidateEntry() {
    // The number boxes are checked first. After that the profile checks run in order, and only the
    // first one that fails is shown. Its focus control may differ from the control it checks.
    if (!zv::forms::checkNumberBoxes(this))
        return false;
    for (const EntryCheck& check : profile_.checks) {
        const QString value = text(check.control).trimmed();
        // A nonZero check also fails on a value that toDecimalDef reads as zero, such as "0.00".
        const bool missing = value.isEmpty() || (check.nonZero && toDecimalDef(value).isZero());
        if (missing) {
            zv::forms::messageBox(this, check.message, "提醒", zv::forms::MB_ICONERROR);
            if (QWidget* focus = control(check.focus))
                focus->setFocus();
            return false;
        }
    }
    return true;
}

bool TfmEntryWindow::SaveEntry() {
    if (!canSave())
        return false;
    // Pending list choices are taken before validation, so the checks see what the screen shows.
    zv::forms::acceptChoices(this);
    if (!ValidateEntry())
        return false;
    // Any error from the subclass columns or the store is shown and returns false. By then
    // storeVoucher has put the typed values back into the record.
    try {
        prepareSave();
        storeVoucher();
    } catch (const std::exception& e) {
        zv::forms::showErrorBox(this, e);
        return false;
    }
    const qint64 number = record_.fieldByName("凭证号").asInteger();
    // storeVoucher takes a fresh number on every attempt, so the stored number can differ from the
    // one shown when the voucher was prepared.
    if (number != shownNumber_)
        zv::forms::showMessage(this,
                               "请注意，原凭证号已经被抢占，本次凭证号更新为：" + QString::number(number));
    // The print runs after the save has been committed. A failing print is reported together with
    // savedText, and SaveEntry still returns true.
    if (PrintSwitch == 1)
        guardAfterSave(this, savedText(), "打印凭证", [&] {
            fmWait->PrintVoucher(QString::number(number), fmMain->Branch, profile_.flow.entry.printKind);
        });
    return true;
}

QString TfmEntryWindow::savedText() {
    return "凭证号" + QString::fromStdString(record_.fieldByName("凭证号").asText()) + "已经保存";
}

// Inserts the row, stamps it with the user, time, flow state 1 and terminal, and seals the step, all
// in one transaction. Saves of the branch's vouchers run one after another on all terminals; should
// another terminal still store the same number meanwhile, the next number is taken. A save whose answer
// was lost is looked for by the 流水号 its insert got back together with what only it wrote there (the
// stamps and the typed values) before it may be stored again.
void TfmEntryWindow::storeVoucher() {
    record_.updateRecord.notify(); // text still waiting in an editor
    // The typed values are captured once, before any attempt. Each retry starts from them again,
    // and a failure puts them back.
    const zv::data::Dataset::PendingRow unsaved = record_.pending();
    const QString table = profile_.flow.counter.table;
    try {
        save_.run(
            [&](int attempt) -> CheckedSave::Written {
                // An earlier attempt has already posted the record, so the typed values must be
                // restored before the row is posted again.
                if (attempt > 1)
                    record_.restorePending(unsaved);
                // A new number on each attempt lets a retry after a duplicate key take the next
                // number.
                const qint64 number = NextVoucherNo();
                setColumn("凭证号", zv::data::Value(number));
                record_.post();
                // The server's now() stamps the time, so findStored can later match the time the
                // database actually stored.
                fmWait->ExecSQL(
                    QString(
                        "update %1 set 录入员=?,凭证录入时间=now(),MAC=?,流程号=1 where 分厂=? and 凭证号=?")
                        .arg(table),
                    {qv(fmMain->UserName), qv(fmMain->TerminalMac), qv(fmMain->Branch), number});
                if (profile_.flow.entry.sealKind != 0)
                    fmWait->SealRecord(number, profile_.flow.entry.sealKind);
                // Identifies the inserted row by the 流水号 the insert got back, together with the
                // values of writtenColumns. findStored later uses this to recognise the row.
                return writtenRow(DM->ado, table, "流水号", record_.fieldByName("流水号").value(),
                                  writtenColumns());
            },
            {.retryOnDuplicateKey = true,
             .serializeOn = table.toStdString() + "/" + fmMain->Branch.toStdString()});
    } catch (...) {
        // The record is restored on any failure and the error is rethrown, so SaveEntry can report
        // it.
        record_.restorePending(unsaved);
        throw;
    }
}

// The row's columns that only this save wrote and no later step changes: the branch and number, the
// clerk, the terminal and the time the server gave it (typed values may change by an approved request
// before the save is found out).
QStringList TfmEntryWindow::writtenColumns() {
    return {"分厂", "凭证号", "录入员", "MAC", "凭证录入时间"};
}

// The voucher a lost save inserted, by its 流水号 and what it wrote: named by its number. Shown, the
// record holds it as a save leaves it, and values typed since that it does not hold are told.
std::optional<QString> TfmEntryWindow::findStored(const CheckedSave::Written& written, bool show) {
    const std::optional<zv::odbc::ResultSet> found =
        findWrittenRow(DM->ado, profile_.flow.counter.table, "流水号", written);
    // When nothing is found, the save counts as not stored.
    if (!found)
        return std::nullopt;
    const zv::odbc::ResultSet& stored = *found;
    const zv::odbc::Row& row = stored.rows.front();
    const QString number = textOf(row.at(*stored.columnIndex("凭证号")));
    if (show) {
        // This must run before restorePending. Once the stored row is restored, the record holds
        // the stored values and no difference would remain to report.
        const QStringList changed = differences(stored);
        // The record is put back in browse state holding the stored row, with no column marked as
        // changed.
        record_.restorePending({zv::data::DatasetState::Browse,
                                record_.recNo(),
                                row,
                                {},
                                std::vector<bool>(stored.columns.size(), false),
                                false});
        if (!changed.isEmpty())
            zv::forms::messageBox(this,
                                  QString("凭证号%1已经按第一次输入的内容保存，与屏幕上的内容不同：\n%2\n"
                                          "屏幕上显示的是已经保存的凭证；如需修改，请提出申请。")
                                      .arg(number, changed.join("\n")),
                                  "提醒", zv::forms::MB_ICONWARNING);
    }
    return "凭证号" + number;
}

// The typed fields whose value on screen differs from the stored voucher, as
// "姓名：已保存“张三”，屏幕上“李四”".
QStringList TfmEntryWindow::differences(const zv::odbc::ResultSet& stored) const {
    QStringList changed;
    for (const EntryField& field : profile_.fields) {
        const auto index = stored.columnIndex(field.column);
        // Hidden and read-only columns, and 凭证号, are filled by the program rather than typed, so
        // they are not compared.
        if (field.kind == EditorKind::Hidden || field.kind == EditorKind::ReadOnly ||
            QString(field.column) == "凭证号" || !index)
            continue;
        const QString kept = textOf(stored.rows.front().at(*index));
        const QString shown = textOf(record_.fieldByName(field.column).value());
        if (kept != shown)
            changed << QString("%1：已保存“%2”，屏幕上“%3”")
                           .arg(QString(field.label).remove("：").remove(QChar(' ')), kept, shown);
    }
    return changed;
}

void TfmEntryWindow::bbnOKClick() {
    // The dialog closes only when the voucher was stored.
    if (SaveEntry())
        accept();
}

void TfmEntryWindow::bbnOKNewClick() {
    // The new voucher is prepared under guardAfterSave, so a failure there is reported as
    // happening after the voucher was saved.
    if (SaveEntry())
        guardAfterSave(this, savedText(), "准备新凭证", [this] { NewVoucher(); });
}

void TfmEntryWindow::bbnCancelClick() {
    // Pending edits are dropped before closing, but only when the record is open.
    if (record_.active())
        record_.cancel();
    reject();
}

void TfmEntryWindow::reject() {
    // This runs for the cancel button and for any other way of rejecting the dialog. The offer is
    // guarded, so an error in it does not stop the window from closing.
    zv::forms::guard(this, [this] { offerToFindOut(this, save_); });
    QDialog::reject();
}

void TfmEntryWindow::bbnSetDefaultClick() {
    zv::forms::guard(this, [this] { SaveDefaults(); });
}

} // namespace hestova::workflows
