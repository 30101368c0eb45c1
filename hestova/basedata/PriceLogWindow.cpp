/*
 * Lists the change log of one price table. The constructor lays out a date filter, a grid over
 * qrLog_ and a read-only memo bound to the current entry's text. Each search reopens qrLog_ on
 * v_syslog for the spec's function and the chosen days. The report button is enabled only while
 * the last search returned rows, and it exports the grid. The two subclasses fix the spec for the
 * two price tables.
 */
#include "PriceLogWindow.h"

#include "GridHelpers.h"
#include "HelpActions.h"
#include "TDM.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova::basedata {
namespace {

QDateEdit* dateBox(QWidget* parent, const char* name, QDate date) {
    auto* box = new QDateEdit(date, parent);
    box->setObjectName(name);
    box->setCalendarPopup(true);
    box->setDisplayFormat("yyyy-MM-dd");
    return box;
}

} // namespace

PriceLogWindow::PriceLogWindow(QWidget* owner, const PriceLogSpec& spec)
    : QDialog(owner), spec_(spec), qrLog_(DM->ado) {
    setObjectName(spec.windowClass);
    setWindowTitle(spec.caption);
    // The start keeps this fixed date; FormShow resets only the end, to today, on every show.
    edtStart = dateBox(this, "edtStart", QDate(2011, 1, 1));
    edtEnd = dateBox(this, "edtEnd", QDate::currentDate());
    cxButton1 = new QPushButton("搜索", this);
    cxButton1->setObjectName("cxButton1");
    bbnOut = new QPushButton("报表", this);
    bbnOut->setObjectName("bbnOut");
    bbnOut->setEnabled(false);
    for (QPushButton* b : {cxButton1, bbnOut})
        b->setAutoDefault(false);

    // Column pairs are field and heading, an empty heading meaning the field's name; 修改人 shows as
    // 登录名.
    DBGrid1 = makeGrid(this, "DBGrid1", qrLog_,
                       {{"编号", ""},
                        {"修改人", "登录名"},
                        {"姓名", ""},
                        {"功能描述", ""},
                        {"修改时间", ""},
                        {"修改内容", ""}});
    cxDBMemo1 = new QPlainTextEdit(this);
    cxDBMemo1->setObjectName("cxDBMemo1");
    cxDBMemo1->setReadOnly(true);
    cxDBMemo1->setMaximumHeight(100);
    // The memo shows 修改内容 of qrLog_'s current row.
    zv::forms::bindMemo(cxDBMemo1, qrLog_, "修改内容");

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel("开始日期：", this));
    filter->addWidget(edtStart);
    filter->addWidget(new QLabel("结束日期：", this));
    filter->addWidget(edtEnd);
    filter->addWidget(cxButton1);
    filter->addWidget(bbnOut);
    filter->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(cxDBMemo1);
    resize(800, 500);

    connect(cxButton1, &QPushButton::clicked, this, &PriceLogWindow::cxButton1Click);
    connect(bbnOut, &QPushButton::clicked, this, &PriceLogWindow::bbnOutClick);
    addHelpActions(this, "log");
}

void PriceLogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void PriceLogWindow::FormShow() {
    edtEnd->setDate(QDate::currentDate());
}

void PriceLogWindow::cxButton1Click() {
    zv::forms::guard(this, [this] {
        // Disabled first, so a search that fails leaves it off.
        bbnOut->setEnabled(false);
        qrLog_.close();
        // adddate(?,1) makes the end day whole: an end day D takes every time before the start of
        // D+1.
        qrLog_.open("select * from v_syslog where 功能描述=? and 修改时间>=? and 修改时间< adddate(?,1) "
                    "order by 编号 desc",
                    {spec_.function.toStdString(), edtStart->date().toString("yyyy-MM-dd").toStdString(),
                     edtEnd->date().toString("yyyy-MM-dd").toStdString()});
        bbnOut->setEnabled(qrLog_.active() && !qrLog_.isEmpty());
    });
}

void PriceLogWindow::bbnOutClick() {
    zv::forms::guard(this, [this] { fmWait->ExportDBGridToExcel(spec_.exportTitle, DBGrid1, qrLog_); });
}

} // namespace hestova::basedata

TfmLog_SF_Danjia::TfmLog_SF_Danjia(QWidget* owner)
    : PriceLogWindow(owner, {"TfmLog_SF_Danjia", "日志 - 水分->单价修改", "水分单价", "水分单价修改日志"}) {}

TfmLog_SFRZ_Danjia::TfmLog_SFRZ_Danjia(QWidget* owner)
    : PriceLogWindow(owner, {"TfmLog_SFRZ_Danjia", "日志 - 水分+等级->单价修改", "水分等级单价",
                             "水分等级单价修改日志"}) {}
