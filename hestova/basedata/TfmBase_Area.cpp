/*
 * Edits the area table of county and township pairs as a two-level tree, counties at the top and
 * townships below. LoadTree rebuilds the tree from the table on each show. Add, rename and delete
 * each run one statement in a transaction and then change the tree in place without reloading,
 * touching the tree only after the statement returns. A county is stored as a row with an empty
 * township.
 */
#include "TfmBase_Area.h"

#include "TDM.h"
#include "TextForms.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

bool isCounty(const QTreeWidgetItem* node) {
    // Only top-level items have no parent, so a null parent marks a county.
    return node->parent() == nullptr;
}

QString countyOf(const QTreeWidgetItem* node) {
    return isCounty(node) ? node->text(0) : node->parent()->text(0);
}

// Each write runs in its own transaction through this helper.
void run(const QString& sql, const zv::odbc::Params& params) {
    zv::odbc::withTransactionRetry(DM->ado, [&](int) { fmWait->ExecSQL(sql, params); });
}

} // namespace

using hestova::qv;

TfmBase_Area::TfmBase_Area(QWidget* owner) : QDialog(owner) {
    setObjectName("TfmBase_Area");
    setWindowTitle("县-乡");
    tree = new QTreeWidget(this);
    tree->setObjectName("tree");
    tree->setHeaderHidden(true);
    edtArea = new QLineEdit(this);
    edtArea->setObjectName("edtArea");
    rbXian = new QRadioButton("县", this);
    rbXian->setObjectName("rbXian");
    rbXiang = new QRadioButton("乡", this);
    rbXiang->setObjectName("rbXiang");
    rbXiang->setChecked(true);
    btnAdd = button(this, "btnAdd", "添加");
    btnDel = button(this, "btnDel", "删除");
    btnUpdate = button(this, "btnUpdate", "修改");

    auto* kind = new QHBoxLayout;
    kind->addWidget(rbXian);
    kind->addWidget(rbXiang);
    kind->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnDel, btnUpdate})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree, 1);
    layout->addWidget(edtArea);
    layout->addLayout(kind);
    layout->addLayout(buttons);
    resize(320, 480);

    connect(btnAdd, &QPushButton::clicked, this, &TfmBase_Area::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfmBase_Area::btnDelClick);
    connect(btnUpdate, &QPushButton::clicked, this, &TfmBase_Area::btnUpdateClick);
}

void TfmBase_Area::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void TfmBase_Area::FormShow() {
    LoadTree();
}

void TfmBase_Area::LoadTree() {
    const zv::odbc::ResultSet rows = DM->ado.query("select 县, 乡 from area order by 县 ");
    tree->clear();
    QTreeWidgetItem* county = nullptr;
    for (const zv::odbc::Row& row : rows.rows) {
        const QString name = hestova::textOf(row[0]);
        // Rows come sorted by county, so a new top-level item starts whenever the name changes,
        // e.g. A, A, B gives counties A and B.
        if (county == nullptr || county->text(0) != name)
            county = new QTreeWidgetItem(tree, {name});
        // Each row adds a child, a county's own row too, whose empty township shows as a blank
        // child.
        new QTreeWidgetItem(county, {hestova::textOf(row[1])});
    }
    tree->expandAll();
}

void TfmBase_Area::btnAddClick() {
    zv::forms::guard(this, [this] {
        const QString text = edtArea->text().trimmed();
        if (text.isEmpty()) {
            zv::forms::showMessage(this, "请输入具体内容！");
            return;
        }
        if (rbXian->isChecked()) {
            // A county is added as one row with an empty township.
            run("insert into area(县,乡) values(?,'')", {qv(text)});
            tree->setCurrentItem(new QTreeWidgetItem(tree, {text}));
            return;
        }
        QTreeWidgetItem* node = tree->currentItem();
        // With nothing selected there is no county to add a township to.
        if (node == nullptr)
            return;
        // A selected township adds a sibling under the same county.
        QTreeWidgetItem* county = isCounty(node) ? node : node->parent();
        run("insert into area(县,乡) values(?,?)", {qv(county->text(0)), qv(text)});
        county->setExpanded(true);
        tree->setCurrentItem(new QTreeWidgetItem(county, {text}));
    });
}

void TfmBase_Area::btnUpdateClick() {
    zv::forms::guard(this, [this] {
        QTreeWidgetItem* node = tree->currentItem();
        if (node == nullptr)
            return;
        const QString text = edtArea->text().trimmed();
        // Renaming a county rewrites 县 on all its rows, townships included.
        if (isCounty(node))
            run("update area set 县=? where 县=?", {qv(text), qv(node->text(0))});
        else
            run("update area set 县=?, 乡=? where 县=? and 乡=?",
                {qv(countyOf(node)), qv(text), qv(countyOf(node)), qv(node->text(0))});
        node->setText(0, text);
    });
}

void TfmBase_Area::btnDelClick() {
    zv::forms::guard(this, [this] {
        QTreeWidgetItem* node = tree->currentItem();
        if (node == nullptr)
            return;
        if (zv::forms::messageBox(this, "确信要删除该记录？", "警告",
                                  zv::forms::MB_YESNO | zv::forms::MB_ICONERROR) == zv::forms::IDNO)
            return;
        if (isCounty(node))
            run("delete from area where 县=? ", {qv(node->text(0))});
        else
            run("delete from area where 县=? and 乡=?", {qv(countyOf(node)), qv(node->text(0))});
        delete node;
    });
}
