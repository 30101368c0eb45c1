#pragma once

#include "RequestEngine.h"
#include "data/dataset.h"

#include <QDialog>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTabWidget;

namespace hestova::workflows {

// The captions in which the approval windows of the voucher kinds differ.
struct ApprovalPages {
    const char* windowClass; // TfmApply_Accept
    const char* caption;     // 申请-批复
    const char* pending;     // 修改申请
    const char* history;     // 修改历史
};

// The approval window of a voucher kind: the pending requests of every branch, approved one by one or
// all at once (each in its own transaction, with its rule checked again), or rejected; and the history
// of decided requests with its search and export. The request text is shown read-only.
class ApprovalWindowBase : public QDialog {
    Q_OBJECT

public:
    ApprovalWindowBase(const DetailProfile& profile, const ApprovalPages& pages, QWidget* owner);

    void FormShow();
    void actApplyExecute();
    void actApplyAllExecute();
    void actRejectExecute();
    void actFindExecute();
    void actOutExcelExecute();
    // Approves the current pending request; false (and the reason) when it was not applied.
    bool ApproveRequest(QString* reason = nullptr);

    QTabWidget* tabs;
    QTableView* DBGrid1;
    QPlainTextEdit* DBMemo1;
    QTableView* DBGrid2;
    QPlainTextEdit* DBMemo2;
    QLineEdit* edtPZH;
    QLineEdit* edtSQR;
    QDateEdit* edtStart;
    QDateEdit* edtEnd;
    QComboBox* edtLR;
    QComboBox* edtZT;
    QAction* actApply;
    QAction* actApplyAll;
    QAction* actReject;
    QAction* actFind;
    QAction* actOutExcel;

    zv::data::Dataset qrApply;
    zv::data::Dataset qrApply_History;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* addButton(QWidget* page, class QLayout* row, const char* action, const char* button,
                       const QString& caption, void (ApprovalWindowBase::*handler)());
    bool ask(const QString& question, unsigned icon);
    void reopenPending();
    qint64 currentRequest();
    QString requestTable() const { return QString::fromUtf8(profile_.requestTable); }

    const DetailProfile& profile_;
    RequestEngine engine_;
    bool shown_ = false;
};

} // namespace hestova::workflows
