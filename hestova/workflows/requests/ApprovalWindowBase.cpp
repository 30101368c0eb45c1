/*
 * Approval window with two tabs. The first lists pending requests from the profile's request
 * table, to be approved or rejected one at a time or approved all at once through engine_. The
 * second searches decided requests by voucher, applicant, date range, kind and state. Both grids
 * and both memos show 申请内容 through readableRequestText. Each button mirrors a QAction whose
 * enabled state follows the user's module right, and every handler runs inside zv::forms::guard.
 * After any decision the pending query is reopened.
 */
#include "ApprovalWindowBase.h"

#include "HelpActions.h"
#include "LikePattern.h"
#include "RequestText.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "WindowButtons.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "forms/field_links.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova::workflows {
namespace {

// One field name shared by the grid's cell formatter and the memo link, so both render the same
// column the same way.
const QString kRequestText = QStringLiteral("申请内容");

// The request texts read as they were typed, in the grid and in the memo.
QTableView* makeGrid(QWidget* owner, const char* name, zv::data::Dataset& dataset,
                     std::vector<std::pair<QString, QString>> columns) {
    auto* grid = new QTableView(owner);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    zv::forms::DatasetModel* model = zv::forms::attachGrid(grid, dataset);
    model->setColumns(std::move(columns));
    // Only the 申请内容 column gets this formatter; the other columns keep the model's own cell text.
    model->setCellText(kRequestText,
                       [](const zv::data::Value& text) { return readableRequestText(textOf(text)); });
    return grid;
}

class RequestTextLink final : public zv::forms::FieldLink {
public:
    RequestTextLink(QPlainTextEdit* memo, zv::data::Dataset& dataset)
        : FieldLink(memo, dataset, kRequestText), memo_(memo) {
        // Called in the constructor so the memo shows the current record's text as soon as the
        // link exists.
        refresh();
    }

private:
    void show(const zv::data::Value& value) override {
        memo_->setPlainText(readableRequestText(textOf(value)));
    }
    QPlainTextEdit* memo_;
};

QPlainTextEdit* makeMemo(QWidget* owner, const char* name, zv::data::Dataset& dataset) {
    auto* memo = new QPlainTextEdit(owner);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setMaximumHeight(90);
    new RequestTextLink(memo, dataset);
    return memo;
}

// Pairs each field name with an empty second string, e.g. {"编号"} becomes {("编号", "")}.
std::vector<std::pair<QString, QString>> columns(std::initializer_list<const char*> names) {
    std::vector<std::pair<QString, QString>> list;
    for (const char* name : names)
        list.emplace_back(QString::fromUtf8(name), QString());
    return list;
}

// Keeps only year, month and day, giving the date-only values used for the history date bounds.
zv::odbc::Value dateValue(const QDate& date) {
    return zv::odbc::Value::date({date.year(), date.month(), date.day()});
}

} // namespace

ApprovalWindowBase::ApprovalWindowBase(const DetailProfile& profile, const ApprovalPages& pages,
                                       QWidget* owner)
    : QDialog(owner), qrApply(DM->ado), qrApply_History(DM->ado), profile_(profile),
      engine_(profile, DM->ado) {
    setObjectName(QString::fromUtf8(pages.windowClass));
    setWindowTitle(QString::fromUtf8(pages.caption));
    resize(1000, 600);
    tabs = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    auto* pending = new QWidget(tabs);
    DBGrid1 = makeGrid(
        pending, "DBGrid1", qrApply,
        columns({"编号", "凭证号", "功能描述", "状态", "申请人", "申请时间", "申请内容", "分厂", "时间戳"}));
    DBMemo1 = makeMemo(pending, "DBMemo1", qrApply);
    auto* pendingButtons = new QHBoxLayout;
    pendingButtons->addStretch();
    actApply = addButton(pending, pendingButtons, "actApply", "btnSave", "批准该申请",
                         &ApprovalWindowBase::actApplyExecute);
    actApplyAll = addButton(pending, pendingButtons, "actApplyAll", "cxButton1", "批准所有申请",
                            &ApprovalWindowBase::actApplyAllExecute);
    actReject = addButton(pending, pendingButtons, "actReject", "btnCancel", "拒绝该申请",
                          &ApprovalWindowBase::actRejectExecute);
    auto* pendingLayout = new QVBoxLayout(pending);
    pendingLayout->addWidget(DBGrid1, 1);
    pendingLayout->addWidget(DBMemo1);
    pendingLayout->addLayout(pendingButtons);
    tabs->addTab(pending, QString::fromUtf8(pages.pending));

    auto* history = new QWidget(tabs);
    edtPZH = new QLineEdit(history);
    edtPZH->setObjectName("edtPZH");
    edtSQR = new QLineEdit(history);
    edtSQR->setObjectName("edtSQR");
    // The search range starts at 2011-01-01 and ends today. FormShow moves the end back to today
    // on the first show.
    edtStart = new QDateEdit(QDate(2011, 1, 1), history);
    edtStart->setObjectName("edtStart");
    edtEnd = new QDateEdit(QDate::currentDate(), history);
    edtEnd->setObjectName("edtEnd");
    for (QDateEdit* date : {edtStart, edtEnd}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat("yyyy-MM-dd");
    }
    edtLR = new QComboBox(history);
    edtLR->setObjectName("edtLR");
    edtLR->addItem("所有");
    // The kinds follow 所有 here, and the deletion kind is added only for inbound profiles.
    // actFindExecute filters 功能描述 by the chosen text, so these names must equal the stored
    // descriptions.
    for (RequestKind kind : profile.kinds())
        edtLR->addItem(requestKindName(kind));
    if (profile.inbound)
        edtLR->addItem(kDeletionKind);
    edtZT = new QComboBox(history);
    edtZT->setObjectName("edtZT");
    // These states are compared directly with 状态. 申请 is left out because the history tab never
    // shows pending rows.
    edtZT->addItems({"所有", "批准", "拒绝"});
    auto* filters = new QHBoxLayout;
    const std::pair<const char*, QWidget*> labelled[] = {{"凭证号：", edtPZH},     {"申请人：", edtSQR},
                                                         {"申请时间：", edtStart}, {"至", edtEnd},
                                                         {"内容：", edtLR},        {"状态：", edtZT}};
    for (const auto& [label, widget] : labelled) {
        filters->addWidget(new QLabel(label, history));
        filters->addWidget(widget);
    }
    actFind =
        addButton(history, filters, "actFind", "cxButton2", "搜索", &ApprovalWindowBase::actFindExecute);
    actOutExcel = addButton(history, filters, "actOutExcel", "bbnExcel", "导出",
                            &ApprovalWindowBase::actOutExcelExecute);
    filters->addStretch();
    DBGrid2 = makeGrid(history, "DBGrid2", qrApply_History,
                       columns({"编号", "凭证号", "功能描述", "状态", "申请人", "申请时间", "申请内容",
                                "审批人", "审批时间"}));
    DBMemo2 = makeMemo(history, "DBMemo2", qrApply_History);
    auto* historyLayout = new QVBoxLayout(history);
    historyLayout->addLayout(filters);
    historyLayout->addWidget(DBGrid2, 1);
    historyLayout->addWidget(DBMemo2);
    tabs->addTab(history, QString::fromUtf8(pages.history));
    addHelpActions(this, "log");
}

// Ties a named QAction to a named push button. A change to the action's enabled state is copied to
// the button, a click triggers the action, and triggering runs the member handler inside
// zv::forms::guard. FormShow relies on this to enable or disable the buttons through their
// actions.
QAction* ApprovalWindowBase::addButton(QWidget* page, QLayout* row, const char* action, const char* button,
                                       const QString& caption, void (ApprovalWindowBase::*handler)()) {
    auto* act = new QAction(caption, this);
    act->setObjectName(action);
    QPushButton* push = makeButton(page, button, caption);
    row->addWidget(push);
    connect(act, &QAction::changed, push, [act, push] { push->setEnabled(act->isEnabled()); });
    connect(push, &QPushButton::clicked, act, &QAction::trigger);
    connect(act, &QAction::triggered, this,
            [this, handler] { zv::forms::guard(this, [&] { (this->*handler)(); }); });
    return act;
}

void ApprovalWindowBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so FormShow runs only on the first show; later shows
    // keep the loaded rows and the filter inputs.
    if (!std::exchange(shown_, true))
        zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void ApprovalWindowBase::FormShow() {
    edtEnd->setDate(QDate::currentDate());
    // Deciding needs right 2 or above on the profile's approval module. With right 1, for example,
    // the user sees the requests but all three decision buttons stay disabled.
    const bool mayDecide = fmMain->GetModuleRight(QString::fromUtf8(profile_.approvalModule)) >= 2;
    for (QAction* action : {actApply, actApplyAll, actReject})
        action->setEnabled(mayDecide);
    reopenPending();
    // History first opens unfiltered, with every decided request newest first; actFindExecute
    // narrows it later.
    qrApply_History.open(QString("select * from %1 where 状态<>'申请' order by 申请时间 desc")
                             .arg(requestTable())
                             .toStdString());
}

void ApprovalWindowBase::reopenPending() {
    // Closed before reopening, so each call reloads from the table and requests decided meanwhile
    // drop out.
    qrApply.close();
    qrApply.open(
        QString("select * from %1 where 状态='申请' order by 编号").arg(requestTable()).toStdString());
}

// Reads 编号 of qrApply's current row, so callers must have moved the dataset to the intended
// request first.
qint64 ApprovalWindowBase::currentRequest() {
    return qrApply.fieldByName("编号").asInteger();
}

// True only when the user picks Yes; icon is OR'd into the box style.
bool ApprovalWindowBase::ask(const QString& question, unsigned icon) {
    return zv::forms::messageBox(this, question, "提示", zv::forms::MB_YESNO | icon) == zv::forms::IDYES;
}

bool ApprovalWindowBase::ApproveRequest(QString* reason) {
    // Reads 国家临时存储卸车费 in section 登录, defaulting to "0". The value "0" passes freeUnloading as
    // true; any other value passes false.
    const bool freeUnloading = fmWait->IniReadString("登录", "国家临时存储卸车费", "0") == "0";
    const DecisionResult result = engine_.approve(currentRequest(), fmMain->UserName, freeUnloading);
    // reason is optional; when given, it receives the engine's text whatever the decision.
    if (reason)
        *reason = result.reason;
    // Only Decision::Applied counts as approved; every other decision returns false.
    return result.decision == Decision::Applied;
}

void ApprovalWindowBase::actApplyExecute() {
    // Does nothing when the query is closed or empty, or when the user answers No.
    if (!qrApply.active() || qrApply.isEmpty() || !ask("确信批准该申请？", zv::forms::MB_ICONINFORMATION))
        return;
    QString reason;
    const bool applied = ApproveRequest(&reason);
    // The pending list is reopened whether or not the approval went through, and before any
    // refusal message is shown.
    reopenPending();
    if (!applied)
        zv::forms::showMessage(this, reason);
}

void ApprovalWindowBase::actApplyAllExecute() {
    if (!qrApply.active() || qrApply.isEmpty() || !ask("确信批准所有申请？", zv::forms::MB_ICONINFORMATION))
        return;
    QStringList refused;
    // reopenPending runs only after the loop, so each row index refers to the list as it was
    // loaded.
    for (int row = 0; row < qrApply.recordCount(); ++row) {
        qrApply.moveTo(row);
        QString reason;
        // An exception from one request becomes that request's reason, so the remaining rows are
        // still tried.
        try {
            if (ApproveRequest(&reason))
                continue;
        } catch (const std::exception& error) {
            reason = zv::forms::errorText(error);
        }
        // Request 12 for voucher 345 with description X and reason R is listed as
        // 12号申请（凭证号345，X）：R.
        refused << QString("%1号申请（凭证号%2，%3）：%4")
                       .arg(currentRequest())
                       .arg(textOf(qrApply.fieldByName("凭证号").value()),
                            textOf(qrApply.fieldByName("功能描述").value()), reason);
    }
    reopenPending();
    if (!refused.isEmpty())
        zv::forms::showMessage(this, "以下申请没有批准：\n" + refused.join('\n'));
}

void ApprovalWindowBase::actRejectExecute() {
    if (!qrApply.active() || qrApply.isEmpty() || !ask("确信拒绝该申请？", zv::forms::MB_ICONERROR))
        return;
    // Rejection reads no unloading setting; as with approval, anything other than Applied shows
    // the engine's reason.
    const DecisionResult result = engine_.reject(currentRequest(), fmMain->UserName);
    reopenPending();
    if (result.decision != Decision::Applied)
        zv::forms::showMessage(this, result.reason);
}

void ApprovalWindowBase::actFindExecute() {
    // The search always excludes pending requests, whatever filters are set.
    QString sql = QString("select * from %1 where 状态<>'申请' ").arg(requestTable());
    zv::odbc::Params params;
    const QString number = edtPZH->text().trimmed();
    if (!number.isEmpty()) {
        bool isNumber = false;
        const qint64 value = number.toLongLong(&isNumber);
        // A non-numeric voucher number stops the search with a message and puts focus back in the
        // field; the previous results stay on screen.
        if (!isNumber) {
            zv::forms::showMessage(this, "凭证号必须是数字！");
            edtPZH->setFocus();
            return;
        }
        sql += " and 凭证号=?";
        params.emplace_back(value);
    }
    if (!edtSQR->text().trimmed().isEmpty()) {
        sql += " and 申请人 like ?";
        // The applicant text goes through likeLiteral and is wrapped in %, so it matches anywhere
        // inside 申请人.
        params.push_back(qv('%' + likeLiteral(edtSQR->text().trimmed()) + '%'));
    }
    if (edtLR->currentText() != "所有") {
        sql += " and 功能描述=?";
        params.push_back(qv(edtLR->currentText()));
    }
    if (edtZT->currentText() != "所有") {
        sql += " and 状态=?";
        params.push_back(qv(edtZT->currentText()));
    }
    // The upper bound is < adddate(end,1), so the whole end day is included: for an end day D,
    // rows stamped on D at any time up to D+1 00:00 are kept.
    sql += " and 申请时间>=? and 申请时间<adddate(?,1) order by 申请时间 desc";
    params.push_back(dateValue(edtStart->date()));
    params.push_back(dateValue(edtEnd->date()));
    // Closed before reopening with the new SQL and parameters.
    qrApply_History.close();
    qrApply_History.open(sql.toStdString(), params);
}

void ApprovalWindowBase::actOutExcelExecute() {
    // Exports only when the history query is open and holds rows; otherwise the click does
    // nothing.
    if (qrApply_History.active() && !qrApply_History.isEmpty())
        fmWait->ExportDBGridToExcel("审批历史查询", DBGrid2, qrApply_History);
}

} // namespace hestova::workflows
