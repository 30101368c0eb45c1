/*
 * Builds the shared table check-list dialog. The left side holds 全选 and clb; the right side holds
 * the subclass's controls above a read-only log memo. On every show both lists are refilled from
 * sysTablesFor(use_), so row i of clb and row i of the hidden clbE always describe the same table.
 * checkedTables depends on that pairing.
 */
#include "TableListWindow.h"

#include "HelpActions.h"
#include "forms/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace hestova::exchange {

// controls_ is created without a parent; adding it to the right-hand layout below makes it owned
// by the dialog's layouts.
TableListWindow::TableListWindow(QWidget* owner, const char* windowClass, const QString& caption,
                                 SysTableUse use, const QString& memoLabel)
    : QDialog(owner), clb(new QListWidget(this)), clbE(new QListWidget(this)),
      cbAll(new QCheckBox("全选", this)), Memo1(new QPlainTextEdit(this)), use_(use),
      controls_(new QVBoxLayout) {
    setObjectName(windowClass);
    setWindowTitle(caption);
    clb->setObjectName("clb");
    clbE->setObjectName("clbE");
    clbE->hide();
    cbAll->setObjectName("cbAll");
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);

    auto* list = new QVBoxLayout;
    list->addWidget(cbAll);
    list->addWidget(clb, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(controls_);
    right->addWidget(new QLabel(memoLabel, this));
    right->addWidget(Memo1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list);
    layout->addLayout(right, 1);
    resize(760, 520);

    connect(cbAll, &QCheckBox::clicked, this, &TableListWindow::cbAllClick);
    addHelpActions(this, "sys");
}

// The base event runs first; then FormShow rebuilds the lists, so each showing starts with every
// table unchecked.
void TableListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TableListWindow::FormShow() {
    zv::forms::guardWindowShow(*this, [this] {
        clb->clear();
        clbE->clear();
        // The caption row goes into clb as a checkable item, and the table name goes into clbE at
        // the same index.
        for (const SysTable& table : sysTablesFor(use_)) {
            auto* item = new QListWidgetItem(table.caption, clb);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            clbE->addItem(table.name);
        }
    });
}

// QCheckBox::clicked fires on user clicks, not on setChecked, so this copies the box's new state
// to every row.
void TableListWindow::cbAllClick() {
    zv::forms::guard(this, [this] {
        for (int i = 0; i < clb->count(); ++i)
            clb->item(i)->setCheckState(cbAll->isChecked() ? Qt::Checked : Qt::Unchecked);
    });
}

// Rows are matched by index, so the display name comes from clb and the table name from the same
// row of clbE.
std::vector<std::pair<QString, QString>> TableListWindow::checkedTables() const {
    std::vector<std::pair<QString, QString>> tables;
    for (int i = 0; i < clb->count(); ++i)
        if (clb->item(i)->checkState() == Qt::Checked)
            tables.emplace_back(clb->item(i)->text(), clbE->item(i)->text());
    return tables;
}

} // namespace hestova::exchange
