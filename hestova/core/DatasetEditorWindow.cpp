#include "DatasetEditorWindow.h"

#include "HelpActions.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "data/row_removal.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "forms/field_links.h"
#include "forms/number_box.h"
#include "odbc/transaction_retry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova {
namespace {

using zv::data::DatasetState;

// Beside what an edit wrote, what each column it changed held before, under this prefix.
const QString kBefore = "修改前/";

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// What each dataset state allows. 添加, 修改 and 删除 also need the right to edit.
struct StateRule {
    bool change;     // 添加, 修改, 删除
    bool commit;     // 取消, 保存
    bool close;      // 关闭
    bool panel;      // the edit panel
    bool insertOnly; // the fields that identify a row
};

StateRule ruleOf(DatasetState state) {
    switch (state) {
    case DatasetState::Inactive:
        return {false, false, true, false, false};
    case DatasetState::Browse:
        return {true, false, true, false, false};
    case DatasetState::Edit:
        return {false, true, false, true, false};
    case DatasetState::Insert:
        return {false, true, false, true, true};
    }
    return {};
}

} // namespace

DatasetEditorWindow::DatasetEditorWindow(QWidget* owner, const QString& objectName, const QString& caption,
                                         const QString& rightModule, const QString& helpArea,
                                         const QString& helpTopic)
    : QDialog(owner), dataset_(DM->ado), rightModule_(rightModule) {
    setObjectName(objectName);
    setWindowTitle(caption);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    zv::forms::attachGrid(DBGrid1, dataset_);
    panEdit = new QGroupBox(this);
    panEdit->setObjectName("panEdit");
    editLayout_ = new QFormLayout(panEdit);

    btnAdd = button(this, "btnAdd", "添加");
    btnUpdate = button(this, "btnUpdate", "修改");
    btnDel = button(this, "btnDel", "删除");
    btnCancel = button(this, "btnCancel", "取消");
    btnSave = button(this, "btnSave", "保存");
    btnExit = button(this, "btnExit", "关闭");
    buttonRow_ = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnUpdate, btnDel, btnCancel, btnSave, btnExit})
        buttonRow_->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(panEdit);
    layout->addLayout(buttonRow_);
    resize(760, 560);

    connect(btnAdd, &QPushButton::clicked, this, &DatasetEditorWindow::btnAddClick);
    connect(btnUpdate, &QPushButton::clicked, this, &DatasetEditorWindow::btnUpdateClick);
    connect(btnDel, &QPushButton::clicked, this, &DatasetEditorWindow::btnDelClick);
    connect(btnCancel, &QPushButton::clicked, this, &DatasetEditorWindow::btnCancelClick);
    connect(btnSave, &QPushButton::clicked, this, &DatasetEditorWindow::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &DatasetEditorWindow::btnExitClick);
    zv::forms::letLeaveNumberBoxes(btnCancel);
    zv::forms::letLeaveNumberBoxes(btnExit);
    subscriptions_.push_back(dataset_.stateChanged.connect([this] { dsStateChange(); }));
    subscriptions_.push_back(dataset_.afterScroll.connect([this] { afterScroll(); }));
    if (!helpArea.isEmpty())
        addHelpActions(this, helpArea, helpTopic);
    applyStandardStates();
}

DatasetEditorWindow::~DatasetEditorWindow() = default;

void DatasetEditorWindow::setTable(const QString& sql, const QString& table, const QString& keyColumn,
                                   std::vector<std::pair<QString, QString>> gridColumns) {
    dataset_.setSql(sql.toStdString());
    dataset_.setUpdateTable(table.toStdString(), {keyColumn.toStdString()});
    keyColumn_ = keyColumn;
    table_ = table;
    save_.emplace("基础数据/" + table, DM->ado,
                  [this, table](const CheckedSave::Written& written, bool show) {
                      return findStored(table, written, show);
                  });
    static_cast<zv::forms::DatasetModel*>(DBGrid1->model())->setColumns(std::move(gridColumns));
}

QLineEdit* DatasetEditorWindow::addField(const QString& name, const QString& label, const QString& field) {
    auto* edit = new QLineEdit(panEdit);
    edit->setObjectName(name);
    zv::forms::bindLineEdit(edit, dataset_, field);
    editLayout_->addRow(label, edit);
    return edit;
}

QComboBox* DatasetEditorWindow::addComboField(const QString& name, const QString& label, const QString& field,
                                              const QString& listSql, int visibleItems) {
    auto* combo = new QComboBox(panEdit);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (visibleItems > 0)
        combo->setMaxVisibleItems(visibleItems);
    zv::forms::FieldLink* link = zv::forms::bindComboBox(combo, dataset_, field);
    editLayout_->addRow(label, combo);
    comboLists_.push_back({combo, link, listSql});
    return combo;
}

void DatasetEditorWindow::setInsertOnly(QWidget* field) {
    insertOnly_.push_back(field);
    applyStandardStates();
}

QTabWidget* DatasetEditorWindow::putGridInTab(const QString& caption) {
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("cxPageControl1");
    delete layout()->replaceWidget(DBGrid1, tabs);
    tabs->addTab(DBGrid1, caption);
    return tabs;
}

DatasetEditorWindow::RowTexts DatasetEditorWindow::currentRowTexts() {
    RowTexts row;
    for (int i = 0; i < dataset_.fieldCount(); ++i)
        row.insert(QString::fromStdString(dataset_.columns()[i].name), textOf(dataset_.field(i).value()));
    return row;
}

void DatasetEditorWindow::reopen() {
    std::optional<zv::data::Value> key;
    if (dataset_.active() && dataset_.recNo() >= 0 && !keyColumn_.isEmpty())
        key = dataset_.fieldByName(keyColumn_.toStdString()).value();
    dataset_.close();
    dataset_.open();
    if (key)
        dataset_.locate(keyColumn_.toStdString(), *key);
}

void DatasetEditorWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void DatasetEditorWindow::FormShow() {
    for (const ComboList& list : comboLists_) {
        fmWait->FillDBCombo(list.sql, list.combo);
        list.link->refresh();
    }
    mayEdit_ = rightModule_.isEmpty() || fmMain->GetModuleRight(rightModule_) >= 2;
    dataset_.close();
    dataset_.open();
    dsStateChange();
}

void DatasetEditorWindow::applyStandardStates() {
    const StateRule rule = ruleOf(dataset_.state());
    for (QPushButton* b : {btnAdd, btnUpdate, btnDel})
        b->setEnabled(rule.change && mayEdit_);
    btnCancel->setEnabled(rule.commit);
    btnSave->setEnabled(rule.commit);
    btnExit->setEnabled(rule.close);
    panEdit->setEnabled(rule.panel);
    for (QWidget* field : insertOnly_)
        field->setEnabled(rule.insertOnly);
    // A row being edited is left only through 保存 or 取消, so that nothing typed is lost or stored
    // unchecked.
    DBGrid1->setEnabled(!rule.commit);
}

void DatasetEditorWindow::dsStateChange() {
    applyStandardStates();
}

void DatasetEditorWindow::btnAddClick() {
    zv::forms::guard(this, [this] {
        if (!mayEdit_)
            return;
        dataset_.append();
        afterAppend();
    });
}

void DatasetEditorWindow::btnUpdateClick() {
    zv::forms::guard(this, [this] {
        if (!mayEdit_ || (dataset_.isEmpty() && !editStartsFirstRow()))
            return;
        dataset_.edit(); // on an empty table: its first row
        afterEdit();
    });
}

void DatasetEditorWindow::btnDelClick() {
    zv::forms::guard(this, [this] {
        if (!mayEdit_ || dataset_.isEmpty() || !canDelete())
            return;
        if (zv::forms::messageBox(this, "确信要删除该条数据？", "警告",
                                  zv::forms::MB_YESNO | zv::forms::MB_ICONERROR) == zv::forms::IDNO)
            return;
        deleteCurrent();
    });
}

void DatasetEditorWindow::btnCancelClick() {
    zv::forms::guard(this, [this] { dataset_.cancel(); });
}

void DatasetEditorWindow::btnSaveClick() {
    zv::forms::guard(this, [this] {
        if (!zv::forms::checkNumberBoxes(panEdit) || !beforePost())
            return;
        try {
            save();
        } catch (const zv::data::ConversionError&) {
            throw;
        } catch (const LostSaveMessage&) {
            throw;
        } catch (const std::exception& error) {
            saveRefused(error);
            return;
        }
        if (!std::exchange(keptAsStored_, false))
            afterSave();
    });
}

// Posts the row and runs afterPost in one transaction. A rolled-back attempt puts the row back in
// its pending state, so that it is written again or stays for correction. A save whose answer was lost
// is looked for before it may be written again: a new row by the key its insert got back together with
// the values that name the row, an edit by the values it wrote and those they replaced.
void DatasetEditorWindow::save() {
    if (dataset_.state() != DatasetState::Edit && dataset_.state() != DatasetState::Insert)
        return;
    dataset_.updateRecord.notify(); // text still waiting in an editor
    const zv::data::Dataset::PendingRow pending = dataset_.pending();
    const std::string key = keyColumn_.toStdString();
    const bool newKey = dataset_.state() == DatasetState::Insert && dataset_.fieldByName(key).isNull();
    const QMap<QString, QString> before =
        dataset_.state() == DatasetState::Edit ? editedBefore(pending) : QMap<QString, QString>();
    keptAsStored_ = false;
    try {
        save_->run([&](int attempt) -> CheckedSave::Written {
            if (attempt > 1)
                dataset_.restorePending(pending);
            dataset_.post();
            afterPost();
            const zv::odbc::Value keyValue = dataset_.fieldByName(key).value();
            if (newKey)
                return writtenRow(DM->ado, table_, keyColumn_, keyValue, identity_);
            if (before.isEmpty())
                return {};
            CheckedSave::Written written = writtenRow(DM->ado, table_, keyColumn_, keyValue, before.keys());
            for (auto it = before.begin(); it != before.end(); ++it)
                written.insert(kBefore + it.key(), it.value());
            return written;
        });
    } catch (...) {
        dataset_.restorePending(pending);
        throw;
    }
}

QMap<QString, QString> DatasetEditorWindow::editedBefore(const zv::data::Dataset::PendingRow& pending) {
    QMap<QString, QString> before;
    for (std::size_t i = 0; i < pending.changed.size(); ++i) {
        const QString column = QString::fromStdString(dataset_.columns()[i].name);
        if (pending.changed[i] && !(pending.values[i] == pending.original[i]) &&
            !secret_.contains(column, Qt::CaseInsensitive))
            before.insert(column, QString::fromStdString(pending.original[i].toText()));
    }
    return before;
}

// The row a lost save stored, by its key and what it wrote; shown, the grid is read again and shows it.
// A lost edit whose row holds neither what it wrote nor what that replaced may have been stored and
// changed since: the window asks whether to save it again; otherwise the clerk is told to check it.
std::optional<QString> DatasetEditorWindow::findStored(const QString& table,
                                                       const CheckedSave::Written& written, bool show) {
    const QString named = QString("%1为%2的记录").arg(keyColumn_, written.value(keyColumn_));
    const auto showStored = [&] {
        dataset_.cancel();
        dataset_.close();
        dataset_.open();
        dataset_.locate(keyColumn_.toStdString(), zv::odbc::Value(written.value(keyColumn_).toStdString()));
    };
    if (findWrittenRow(DM->ado, table, keyColumn_, written)) {
        if (show)
            showStored();
        return named;
    }
    // The row as it was before the edit (found by the key it had then, where the edit changed it).
    CheckedSave::Written replaced{{keyColumn_, written.value(keyColumn_)}};
    bool edit = false;
    for (auto it = written.begin(); it != written.end(); ++it)
        if (it.key().startsWith(kBefore)) {
            replaced.insert(it.key().mid(kBefore.size()), it.value());
            edit = true;
        }
    // An insert, an edit not stored, or a row deleted since: not stored.
    if (!edit || findWrittenRow(DM->ado, table, keyColumn_, replaced) ||
        !findWrittenRow(DM->ado, table, keyColumn_, {{keyColumn_, written.value(keyColumn_)}}))
        return std::nullopt;
    const QString uncertain =
        QString("上次修改%1时与数据库的连接中断。这条记录现在的内容既不是修改前的，也不是那次修改的：可能"
                "那次修改没有保存，也可能保存之后又被他人修改了。")
            .arg(named);
    if (!show)
        throw SaveOutcomeUncertain((uncertain + "请核对这条记录。").toStdString());
    if (zv::forms::messageBox(
            this, uncertain + "\n是否按屏幕上的内容再次保存？（选“否”则不保存，显示这条记录现在的内容。）",
            "提醒", zv::forms::MB_YESNO | zv::forms::MB_ICONWARNING) == zv::forms::IDYES)
        return std::nullopt;
    showStored();
    keptAsStored_ = true;
    return named;
}

// Deletes the current row and runs afterDelete in one transaction; a rolled-back attempt reads the
// table again, so that the grid shows what is stored.
void DatasetEditorWindow::deleteCurrent() {
    const RowTexts row = currentRowTexts();
    zv::data::removeCurrentRow(dataset_, [&] { afterDelete(row); });
}

void DatasetEditorWindow::afterSave() {
    if (!refusedSaveMessage_.isEmpty())
        zv::forms::showMessage(this, "保存成功！");
}

void DatasetEditorWindow::saveRefused(const std::exception& error) {
    if (refusedSaveMessage_.isEmpty()) {
        zv::forms::showErrorBox(this, error);
        return;
    }
    zv::forms::messageBox(this, refusedSaveMessage_ + "\n" + zv::forms::errorText(error), "提示",
                          zv::forms::MB_OK | zv::forms::MB_ICONERROR);
}

void DatasetEditorWindow::btnExitClick() {
    close();
}

void DatasetEditorWindow::closeEvent(QCloseEvent* event) {
    // The close box leaves also while a row is being edited; what was typed is dropped.
    if (dataset_.state() == DatasetState::Edit || dataset_.state() == DatasetState::Insert)
        btnCancelClick();
    if (save_)
        zv::forms::guard(this, [this] { offerToFindOut(this, *save_); });
    QDialog::closeEvent(event);
}

void DatasetEditorWindow::reject() {
    // Escape: only when nothing is being edited, as with 关闭.
    if (btnExit->isEnabled())
        QDialog::reject();
}

} // namespace hestova
