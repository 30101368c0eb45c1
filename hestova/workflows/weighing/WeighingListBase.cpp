/*
 * Builds and runs a weighing step's list dialog: branch, type, condition and value filters over a
 * grid bound to vouchers_, and a button that opens the step's weighing window. The first show
 * fills the branch combo and lists the session branch's waiting vouchers, narrowed by an ID card
 * when one is read. Later searches rebuild the statement from the filters. A search that finds one
 * voucher opens its window unless SkipAutoOpen takes that open. refreshFromWeighing is how a
 * weighing window updates the list afterwards.
 */
#include "WeighingListBase.h"

#include "HelpActions.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "VoucherSearch.h"
#include "WindowButtons.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/empty_text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova::workflows {

WeighingListBase::WeighingListBase(const WeighingStep& step, QWidget* owner)
    : QDialog(owner), step_(step), vouchers_(DM->ado) {
    setObjectName(step.listClass);
    setWindowTitle(step.caption);
    resize(1000, 600);

    edtCorp = new QComboBox(this);
    edtCorp->setObjectName("edtCorp");
    edtLX = new QComboBox(this);
    edtLX->setObjectName("edtLX");
    // The middle item is the step's repeatType, which addTypeFilter matches again. "所有" adds no
    // type condition.
    edtLX->addItems({"所有", step.repeatType, "正常"});
    const SearchControls search = addSearchControls(this, step, "btnFind");
    edtCondition = search.condition;
    edtValue = search.value;
    btnFind = search.button;
    btnOpen = makeButton(this, step.openName, step.openCaption);

    auto* filters = new QHBoxLayout;
    const std::pair<const char*, QWidget*> labelled[] = {
        {"分厂：", edtCorp}, {"类型：", edtLX}, {"条件：", edtCondition}, {"值：", edtValue}};
    for (const auto& [label, widget] : labelled) {
        filters->addWidget(new QLabel(label, this));
        filters->addWidget(widget);
    }
    filters->addWidget(btnFind);
    filters->addWidget(btnOpen);

    dbgrid1 = new QTableView(this);
    dbgrid1->setObjectName("dbgrid1");
    // Columns with a format get number cells, so weights show grouped; the other columns show
    // their text.
    auto* model = zv::forms::attachGrid(dbgrid1, vouchers_);
    std::vector<std::pair<QString, QString>> columns;
    for (const GridColumn& column : step.grid) {
        columns.emplace_back(column.column, column.caption);
        if (column.format)
            model->setCellText(column.column, zv::forms::numberCells(column.format));
    }
    model->setColumns(std::move(columns));
    dbgrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // An empty emptyGridText leaves the grid's default look while it is empty.
    if (*step.emptyGridText)
        zv::forms::setEmptyText(dbgrid1, step.emptyGridText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(dbgrid1);

    connect(btnFind, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { actFindExecute(); }); });
    connect(btnOpen, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { openWeighing(); }); });
    // A double-click goes through the open button, so it gets the same guard as a click.
    connect(dbgrid1, &QTableView::doubleClicked, btnOpen, &QPushButton::click);

    addHelpActions(this, step.flow.helpArea);
}

void WeighingListBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // exchange returns the old value, so the show handler runs on the first show only, not when
    // the dialog is shown again.
    if (!std::exchange(shown_, true))
        zv::forms::guardWindowShow(*this, [this] { actFormShowExecute(); });
}

QString WeighingListBase::idCardNumber() {
    return step_.listReadsIdCard ? fmWait->ReadIdCardNumber().trimmed() : QString();
}

void WeighingListBase::addTypeFilter(QString& condition) const {
    const QString type = edtLX->currentText();
    if (type == "正常")
        condition += QString(" and %1='否'").arg(step_.columns().reweigh);
    else if (type == step_.repeatType)
        condition += QString(" and %1='批准'").arg(step_.columns().reweigh);
}

void WeighingListBase::actFormShowExecute() {
    if (step_.listSkinsItself)
        fmMain->ApplyFormSkin(this);
    edtCorp->clear();
    // Without listAnyBranch the combo holds only the session branch. That branch is added when the
    // query did not already list it.
    if (step_.listAnyBranch)
        fmWait->FillComboAll("select distinct 分厂 from foodin", edtCorp);
    if (edtCorp->findText(fmMain->Branch) < 0)
        edtCorp->addItem(fmMain->Branch);
    edtCorp->setCurrentText(fmMain->Branch);
    Statement statement = listStatement(step_, fmMain->Branch);
    // A card read at show time narrows the first listing to that holder's vouchers.
    if (const QString card = idCardNumber(); !card.isEmpty())
        statement.add(" and 身份证=?", qv(card));
    vouchers_.open(statement.sql, statement.params);
    fmWait->TidyGridColumns(dbgrid1);
    if (step_.showOpensSingleRow && vouchers_.recordCount() == 1)
        openWeighing();
}

void WeighingListBase::actFindExecute() {
    search(true);
}

void WeighingListBase::search(bool mayOpen) {
    Statement statement = listStatement(step_, edtCorp->currentText());
    const QString card = idCardNumber();
    QString typeFilter;
    // The type filter is left out when a card was read, unless the step asks for it as well.
    if (card.isEmpty() || step_.typeFilterWithCard)
        addTypeFilter(typeFilter);
    statement.sql += typeFilter.toStdString();
    if (!card.isEmpty())
        statement.add(" and 身份证=?", qv(card));
    else
        addVoucherCondition(statement, step_, edtCondition->currentText(), edtValue->text());
    vouchers_.open(statement.sql, statement.params);
    // Only a search that finds exactly one voucher may open it; zero or several just refill the
    // grid.
    if (vouchers_.recordCount() == 1 && mayOpen) {
        // Before a settlement or an invoice, a hit the clerk did not name is told (a card names its
        // voucher); a weighing opens as it always did.
        const bool paysOut = step_.weighing == Weighing::Settlement || step_.weighing == Weighing::Invoicing;
        const QString warning =
            paysOut && card.isEmpty()
                ? inexactHitWarning(step_, edtCondition->currentText(), edtValue->text(), vouchers_)
                : QString();
        // The value is cleared even when the open is held back, so the next search starts from an
        // empty value.
        edtValue->clear();
        // Held back once: SkipAutoOpen goes back to 0, so the following single hit opens again.
        if (SkipAutoOpen == 1) {
            SkipAutoOpen = 0;
        } else {
            if (!warning.isEmpty())
                zv::forms::showMessage(this, warning);
            openWeighing();
        }
    }
    fmWait->TidyGridColumns(dbgrid1);
}

void WeighingListBase::openWeighing() {
    // An empty list opens nothing; otherwise the current row's branch and number pick the voucher.
    if (vouchers_.isEmpty())
        return;
    const VoucherKey voucher{QString::fromStdString(vouchers_.fieldByName("分厂").asText()),
                             vouchers_.fieldByName("凭证号").asInteger()};
    openWorkingWindow(step_.window, this, voucher, OpenedFromList);
}

void WeighingListBase::refreshFromWeighing() {
    if (step_.refresh == ListRefresh::AfterStore) {
        // Refreshed while its weighing window stays open for the next truck: never held back later.
        search(false);
        return;
    }
    // Example: with SkipAutoOpen set to 1, a search that finds one voucher clears it without
    // opening. Had the search found two, it stays 1 and the clerk's next single hit is held back.
    SkipAutoOpen = 1;
    actFindExecute();
}

} // namespace hestova::workflows
