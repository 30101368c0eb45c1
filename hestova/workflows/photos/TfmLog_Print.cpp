/*
 * Lists, in a read-only grid that selects whole rows, the foodin_verify rows for one voucher and
 * branch, ordered by print time. Each show centres the dialog on the primary screen and reloads
 * the grid by running FormShow through guardWindowShow.
 */
#include "TfmLog_Print.h"

#include "GridHelpers.h"
#include "HelpActions.h"
#include "TDM.h"
#include "forms/dialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova::workflows {

TfmLog_Print::TfmLog_Print(QWidget* owner) : QDialog(owner), qrLog_Print(DM->ado) {
    setObjectName("TfmLog_Print");
    setWindowTitle("打印记录");
    DBGrid1 = makeGrid(this, "DBGrid1", qrLog_Print,
                       {{"凭证号", "凭证号"},
                        {"类型", "类型"},
                        {"打印人", "打印人"},
                        {"打印字符串", "打印字符串"},
                        {"打印时间", "打印时间"}});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    bbnOK = new QPushButton("确认", this);
    bbnOK->setObjectName("bbnOK");
    connect(bbnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);
    setFixedSize(760, 420);
    addHelpActions(this, "log");
}

void TfmLog_Print::FormShow() {
    // An empty VoucherNo returns before close, so the previous result stays on screen. A
    // non-numeric one such as "12a" closes the query, so the grid goes blank.
    if (VoucherNo.isEmpty())
        return;
    bool number = false;
    // Trimmed first, so " 1024 " still parses to 1024.
    const qlonglong voucher = VoucherNo.trimmed().toLongLong(&number);
    qrLog_Print.close();
    if (!number)
        return;
    // The voucher is bound as a number and the branch as text, both through placeholders.
    qrLog_Print.open("select * from foodin_verify where 凭证号=? and 分厂=? order by 打印时间",
                     {voucher, Branch.toStdString()});
}

void TfmLog_Print::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

} // namespace hestova::workflows
