#include "DatasetEditorWindow.h"

#include "TDM.h"
#include "TfmMain.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/number_box.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova {
namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

DatasetEditorWindow::DatasetEditorWindow(QWidget* owner, const QString& objectName, const QString& caption,
                                         const QString& rightModule)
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
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnUpdate, btnDel, btnCancel, btnSave, btnExit})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(panEdit);
    layout->addLayout(buttons);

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
    applyStandardStates();
}

DatasetEditorWindow::~DatasetEditorWindow() = default;

void DatasetEditorWindow::setTable(const QString& sql, const QString& table, const QString& keyColumn,
                                   std::vector<std::pair<QString, QString>> gridColumns) {
    dataset_.setSql(sql.toStdString());
    dataset_.setUpdateTable(table.toStdString(), {keyColumn.toStdString()});
    static_cast<zv::forms::DatasetModel*>(DBGrid1->model())->setColumns(std::move(gridColumns));
}

QLineEdit* DatasetEditorWindow::addField(const QString& name, const QString& label, const QString& field) {
    auto* edit = new QLineEdit(panEdit);
    edit->setObjectName(name);
    zv::forms::bindLineEdit(edit, dataset_, field);
    editLayout_->addRow(label, edit);
    return edit;
}

void DatasetEditorWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guard(this, [this] { FormShow(); });
}

void DatasetEditorWindow::FormShow() {
    dataset_.close();
    dataset_.open();
    mayEdit_ = rightModule_.isEmpty() || fmMain->GetModuleRight(rightModule_) >= 2;
    dsStateChange();
}

void DatasetEditorWindow::applyStandardStates() {
    using zv::data::DatasetState;
    const DatasetState state = dataset_.state();
    const bool browsing = state == DatasetState::Browse;
    const bool editing = state == DatasetState::Edit || state == DatasetState::Insert;
    for (QPushButton* b : {btnAdd, btnUpdate, btnDel})
        b->setEnabled(browsing && mayEdit_);
    btnCancel->setEnabled(editing);
    btnSave->setEnabled(editing);
    btnExit->setEnabled(!editing);
    panEdit->setEnabled(editing);
    // A row being edited is left only through 保存 or 取消, so that nothing typed is lost or stored
    // unchecked.
    DBGrid1->setEnabled(!editing);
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
        if (!mayEdit_ || dataset_.isEmpty())
            return;
        dataset_.edit();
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
        dataset_.remove();
    });
}

void DatasetEditorWindow::btnCancelClick() {
    zv::forms::guard(this, [this] { dataset_.cancel(); });
}

void DatasetEditorWindow::btnSaveClick() {
    zv::forms::guard(this, [this] {
        if (!zv::forms::checkNumberBoxes(panEdit) || !beforePost())
            return;
        dataset_.post();
    });
}

void DatasetEditorWindow::btnExitClick() {
    close();
}

void DatasetEditorWindow::reject() {
    // Escape or the close box: only when nothing is being edited, as with 关闭.
    if (btnExit->isEnabled())
        QDialog::reject();
}

} // namespace hestova
