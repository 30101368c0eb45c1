/*
 * The detail window of one voucher. The constructor lays out a grid of field editors bound to the
 * in-memory row qrPZ, then a row of action buttons. The first show runs LoadVoucher, which reads
 * the row by 分厂 and 凭证号 and keeps a copy of it as loaded. It then refills the lists, gathers the
 * facts (flow state, request columns, role, module right) and enables each action from
 * detailActions. The handlers submit requests, delete and print through the RequestEngine; a
 * quality change is the difference between the row as loaded and as edited. Subclasses step in
 * through selectStatement, afterLoad, deletionText, beforeDirectReprint and printVoucher.
 */
#include "VoucherDetailBase.h"

#include "HelpActions.h"
#include "PhotoViewers.h"
#include "RequestText.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "VoucherRanges.h"
#include "WindowButtons.h"
#include "WindowOpener.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/number_box.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace hestova::workflows {
namespace {

// Fields per grid row; each field takes two grid columns, its label and then its editor.
constexpr int kFieldColumns = 4;

// The voucher's flow state, taken from 流程号 of the row as read.
int flowStateOf(zv::data::Dataset& row) {
    return static_cast<int>(row.fieldByName("流程号").asInteger());
}

} // namespace

// profile_ is held by reference, so the profile must outlive the window; qrPZ and engine_ both
// work on DM->ado. The fields are laid out before the button row is filled, and every action stays
// enabled until LoadVoucher switches them.
VoucherDetailBase::VoucherDetailBase(const DetailProfile& profile, QWidget* owner)
    : QDialog(owner), qrPZ(DM->ado), profile_(profile), engine_(profile, DM->ado) {
    setObjectName(QString::fromUtf8(profile.detailClass));
    setWindowTitle(QString::fromUtf8(profile.detailCaption));
    resize(1000, 620);
    grid_ = new QGridLayout;
    buttons_ = new QHBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid_);
    layout->addStretch();
    layout->addLayout(buttons_);
    buildFields();

    actReLuru = addButton("bbnReLuru", "申请质检修改", [this] { bbnReLuruClick(); });
    actReZJ = addButton("actReZJ", "申请重检复称", [this] { actReZJExecute(); });
    actReKJ = addButton("actReKJ", "申请空检复称", [this] { actReKJExecute(); });
    actRePZ = addButton("actRePZ", "申请凭证复打", [this] { actRePZExecute(); });
    actPZdelete = addButton("actPZdelete", "凭证删除", [this] { actPZdeleteExecute(); });
    actPhoto = addButton("actPhoto", "图像浏览", [this] { actPhotoExecute(); });
    addHelpActions(this, profile.flow.helpArea);
}

// The action drives its button: a change to the action's text or enabled state is copied onto the
// button, a click triggers the action, and the trigger runs the handler inside zv::forms::guard.
// Keeping every action in buttonActions_ lets LoadVoucher disable them all at once before it reads
// the voucher.
QAction* VoucherDetailBase::addButton(const char* name, const QString& caption,
                                      std::function<void()> handler) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    buttonActions_.push_back(action);
    QPushButton* button = makeButton(this, name, caption);
    buttons_->addWidget(button);
    connect(action, &QAction::changed, button, [action, button] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::triggered, this,
            [this, handler = std::move(handler)] { zv::forms::guard(this, handler); });
    return action;
}

// Fields with a list statement become editable combo boxes, the others line edits that are
// read-only unless editable. Fields fill the grid row by row, four to a row: the sixth field (cell
// 5) lands in grid row 1, its label in column 2 and its editor in column 3.
void VoucherDetailBase::buildFields() {
    int cell = 0;
    for (const DetailField& field : profile_.fields) {
        QWidget* editor = nullptr;
        const QString column = QString::fromUtf8(field.column);
        if (field.listSql) {
            auto* box = new QComboBox(this);
            box->setEditable(true);
            zv::forms::bindComboBox(box, qrPZ, column);
            editor = box;
        } else {
            auto* edit = new QLineEdit(this);
            zv::forms::bindLineEdit(edit, qrPZ, column);
            edit->setReadOnly(!field.editable);
            editor = edit;
        }
        editor->setObjectName(field.control);
        setVoucherRange(editor, column);
        // A list the user may not change is disabled, while a read-only line edit stays enabled.
        editor->setEnabled(field.editable || !field.listSql);
        controls_[QString::fromUtf8(field.control)] = editor;
        const int rowIndex = cell / kFieldColumns;
        const int columnIndex = (cell % kFieldColumns) * 2;
        grid_->addWidget(new QLabel(QString::fromUtf8(field.label), this), rowIndex, columnIndex);
        grid_->addWidget(editor, rowIndex, columnIndex + 1);
        ++cell;
    }
}

// The engine's pending saves are offered first, then the window's own, and only then does the
// dialog close.
void VoucherDetailBase::reject() {
    zv::forms::guard(this, [this] {
        engine_.offerToFindOut(this);
        offerToFindOutSaves();
    });
    QDialog::reject();
}

// Null when no field has a control of that name.
QWidget* VoucherDetailBase::control(const char* name) const {
    const auto it = controls_.find(QString::fromUtf8(name));
    return it == controls_.end() ? nullptr : it->second;
}

QWidget* VoucherDetailBase::controlOf(const QString& column) const {
    for (const DetailField& field : profile_.fields)
        if (column == QString::fromUtf8(field.column))
            return control(field.control);
    return nullptr;
}

QComboBox* VoucherDetailBase::list(const char* name) const {
    return qobject_cast<QComboBox*>(control(name));
}

// Empty text while the row is not open.
QString VoucherDetailBase::shown(const char* column) {
    return qrPZ.active() ? textOf(qrPZ.fieldByName(column).value()) : QString();
}

void VoucherDetailBase::setColumn(const char* column, const zv::odbc::Value& value) {
    if (qrPZ.fieldIndex(column))
        qrPZ.fieldByName(column).setValue(value);
}

// std::exchange makes this run on the first show only; later shows do not load the voucher again.
void VoucherDetailBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!std::exchange(shown_, true))
        zv::forms::guardWindowShow(*this, [this] { LoadVoucher(); });
}

QString VoucherDetailBase::selectStatement() const {
    return QString("select * from %1 where 分厂=? and 凭证号=?").arg(QString::fromUtf8(profile_.flow.view));
}

// Every action is disabled first, so an empty, non-numeric or missing voucher number leaves none
// of them usable.
void VoucherDetailBase::LoadVoucher() {
    for (QAction* action : buttonActions_)
        action->setEnabled(false);
    if (VoucherNo.isEmpty()) {
        zv::forms::showMessage(this, "错误1003");
        return;
    }
    bool isNumber = false;
    // A number that does not parse is reported as not found, and no query is run for it.
    VoucherNo.toLongLong(&isNumber);
    qrPZ.close();
    if (isNumber)
        qrPZ.open(selectStatement().toStdString(), {qv(Branch), VoucherNo.toLongLong()});
    if (!isNumber || qrPZ.isEmpty()) {
        zv::forms::showMessage(this, "没有找到该凭证：" + Branch + " " + VoucherNo);
        return;
    }
    // The snapshot is taken before edit(), so QualityChanges compares the edits against the row
    // exactly as it was read.
    loaded_.clear();
    for (int i = 0; i < qrPZ.fieldCount(); ++i)
        loaded_.push_back(qrPZ.field(i).value());
    qrPZ.edit();
    fillLists();
    readFacts();
    const DetailActions actions = detailActions(profile_, facts_);
    actReLuru->setEnabled(actions.qualityChange);
    actReZJ->setEnabled(actions.grossReweigh);
    actReKJ->setEnabled(actions.tareReweigh);
    actRePZ->setEnabled(actions.voucherReprint);
    // The caption also picks the path in actRePZExecute: "凭证复打" prints at once, and anything else
    // submits a request.
    actRePZ->setText(actions.voucherReprintDirect ? "凭证复打" : "申请凭证复打");
    actPZdelete->setEnabled(actions.remove);
    actPhoto->setEnabled(true);
    afterLoad(actions);
}

// Refilling a list would drop the text it shows, so that text is saved first and put back
// afterwards.
void VoucherDetailBase::fillLists() {
    for (const DetailField& field : profile_.fields) {
        if (!field.listSql)
            continue;
        QComboBox* box = list(field.control);
        const QString value = box->currentText();
        fmWait->FillDBCombo(QString::fromUtf8(field.listSql), box);
        box->setCurrentText(value);
    }
}

// facts_ is cleared first, so nothing from an earlier load survives. Each request column is stored
// under the integer value of its RequestKind.
void VoucherDetailBase::readFacts() {
    facts_ = {};
    facts_.flowState = flowStateOf(qrPZ);
    for (RequestKind kind : profile_.kinds())
        facts_.columns[static_cast<int>(kind)] = textOf(qrPZ.fieldByName(requestColumn(kind)).value());
    facts_.roleText = fmMain->RoleText;
    facts_.right = fmMain->GetModuleRight(QString::fromUtf8(profile_.detailModule));
}

int VoucherDetailBase::RequestState(RequestKind kind) const {
    return workflows::RequestState(profile_, kind, facts_);
}

// The kind's column is set to "申请" both in facts_ and in the row, so the voucher reads as
// requested without being loaded again. The matching action is disabled; a settlement reprint has
// no action here. When the engine returns a text, it is shown as a warning in place of the plain
// confirmation.
void VoucherDetailBase::SubmitRequest(RequestKind kind, const QString& text) {
    const QString storedOtherText = engine_.submit(voucher(), kind, text, fmMain->UserName);
    facts_.columns[static_cast<int>(kind)] = "申请";
    setColumn(requestColumn(kind), qv(QStringLiteral("申请")));
    switch (kind) {
    case RequestKind::QualityChange:
        actReLuru->setEnabled(false);
        break;
    case RequestKind::GrossReweigh:
        actReZJ->setEnabled(false);
        break;
    case RequestKind::TareReweigh:
        actReKJ->setEnabled(false);
        break;
    case RequestKind::VoucherReprint:
        actRePZ->setEnabled(false);
        break;
    case RequestKind::SettlementReprint:
        break;
    }
    if (storedOtherText.isEmpty())
        zv::forms::showMessage(this, "申请已经提交！");
    else
        zv::forms::messageBox(this, storedOtherText, "提醒", zv::forms::MB_ICONWARNING);
}

// True only when the user answers Yes.
bool VoucherDetailBase::requestAsked(const QString& question) {
    return zv::forms::messageBox(this, question, "警告", zv::forms::MB_YESNO | zv::forms::MB_ICONERROR) ==
           zv::forms::IDYES;
}

// The updateRecord notification runs before the fields are read. Columns are paired by index with
// the snapshot, only up to the shorter of the two, and only columns the profile lets change are
// compared.
std::vector<ColumnChange> VoucherDetailBase::QualityChanges() {
    qrPZ.updateRecord.notify();
    std::vector<ColumnChange> changes;
    for (int i = 0; i < qrPZ.fieldCount() && i < static_cast<int>(loaded_.size()); ++i) {
        const QString column = QString::fromStdString(qrPZ.columns()[i].name);
        if (!profile_.mayChange(column))
            continue;
        const QString before = textOf(loaded_[i]);
        const QString after = textOf(qrPZ.field(i).value());
        if (!sameValue(before, after))
            changes.push_back({column, before, after});
    }
    return changes;
}

// A stored value in a box the user cannot change is not his to mend: it does not block the request.
bool VoucherDetailBase::editableBoxesHoldNumbers() {
    // Only the editable fields' controls are checked.
    std::vector<QWidget*> boxes;
    for (const DetailField& field : profile_.fields)
        if (field.editable)
            boxes.push_back(control(field.control));
    return zv::forms::checkNumberBoxes(boxes);
}

// The order is: row open and requestable, choices accepted, numbers checked, a value the voucher
// would refuse, confirmation, and then the changes. A refused value moves the focus to the box
// that shows its column.
void VoucherDetailBase::bbnReLuruClick() {
    if (!qrPZ.active() || !requestable())
        return;
    zv::forms::acceptChoices(this);
    if (!editableBoxesHoldNumbers())
        return;
    // A value the voucher could not take would make a request that can never be approved.
    if (const auto refused = engine_.refusedValue(QualityChanges())) {
        zv::forms::messageBox(this, refused->message, "提醒", zv::forms::MB_ICONERROR);
        if (QWidget* box = controlOf(refused->column))
            box->setFocus();
        return;
    }
    if (!requestAsked("确信要申请修改当前数据？"))
        return;
    // Worked out again after the question; an empty list means nothing was edited, and no request
    // is sent.
    const std::vector<ColumnChange> changes = QualityChanges();
    if (changes.empty()) {
        zv::forms::showMessage(this, "您还没有修改任何内容，请您修改后再提交申请！");
        return;
    }
    SubmitRequest(RequestKind::QualityChange, encodeChanges(changes));
}

void VoucherDetailBase::actReZJExecute() {
    SubmitRequest(RequestKind::GrossReweigh, requestKindName(RequestKind::GrossReweigh));
}

void VoucherDetailBase::actReKJExecute() {
    SubmitRequest(RequestKind::TareReweigh, requestKindName(RequestKind::TareReweigh));
}

// For a direct reprint the flow state is read again from the counter table, not from facts_, so
// the print stage follows the database as it is now. The action is disabled after one print.
void VoucherDetailBase::actRePZExecute() {
    if (actRePZ->text() != "凭证复打") {
        SubmitRequest(RequestKind::VoucherReprint, requestKindName(RequestKind::VoucherReprint));
        return;
    }
    beforeDirectReprint();
    const int flowState = fmWait
                              ->QueryValue(QString("select 流程号 from %1 where 分厂=? and 凭证号=?")
                                               .arg(QString::fromUtf8(profile_.flow.counter.table)),
                                           {qv(Branch), VoucherNo.toLongLong()})
                              .toInt();
    printVoucher(profile_.printStage(flowState));
    actRePZ->setEnabled(false);
}

void VoucherDetailBase::printVoucher(const FlowStage& stage) {
    // The voucher is printed only when the stage's sysvexo switch holds "1"; otherwise nothing
    // happens.
    if (fmWait->QueryValue("select content from sysvexo where code=?", {stage.printSwitch}) == "1")
        fmWait->PrintVoucher(VoucherNo, Branch, stage.printKind);
}

// Two confirmations are needed. Only a non-inbound profile lets an administrator delete at any
// flow state. A false result from the engine is reported as a voucher that is gone or fully
// weighed.
void VoucherDetailBase::actPZdeleteExecute() {
    if (!requestAsked("确信要删除该条数据？") || !requestAsked("再确认一次，确信要删除该条数据？"))
        return;
    const bool anyFlowState = !profile_.inbound && facts_.hasRole("管理员");
    if (!engine_.deleteVoucher(voucher(), deletionText(), fmMain->UserName, anyFlowState)) {
        zv::forms::showMessage(this, "该凭证已经不存在或者已经称重完成，不能删除！");
        return;
    }
    // The browser's find action runs again, so its list drops the deleted voucher before this
    // window closes.
    if (QDialog* browser = globalInstance(QString::fromUtf8(profile_.browserInstance)))
        QMetaObject::invokeMethod(browser, "actFindExecute");
    accept();
}

// Nothing happens without a voucher number or a viewer for the profile's photos.
void VoucherDetailBase::actPhotoExecute() {
    if (VoucherNo.isEmpty())
        return;
    PhotoViewerBase* viewer = photoViewer(profile_.flow.photos);
    if (!viewer)
        return;
    viewer->VoucherNo = VoucherNo;
    zv::forms::showModal(*viewer, this);
}

} // namespace hestova::workflows
