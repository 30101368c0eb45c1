#pragma once

#include "SysTables.h"

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QVBoxLayout;

namespace hestova::exchange {

// The backup and restore windows: a check list of the tables systbl offers (display names in clb,
// table names in the hidden clbE), 全选, a log memo and the help keys; the subclass adds its controls.
class TableListWindow : public QDialog {
    Q_OBJECT

public:
    QListWidget* clb;
    QListWidget* clbE;
    QCheckBox* cbAll;
    QPlainTextEdit* Memo1;

    // The checked entries in list order: display name and table name.
    std::vector<std::pair<QString, QString>> checkedTables() const;

public slots:
    virtual void FormShow();
    void cbAllClick();

protected:
    TableListWindow(QWidget* owner, const char* windowClass, const QString& caption, SysTableUse use,
                    const QString& memoLabel);
    void showEvent(QShowEvent* event) override;

    // Where the subclass puts its controls, above the memo.
    QVBoxLayout* controls() const { return controls_; }

private:
    SysTableUse use_;
    QVBoxLayout* controls_;
};

} // namespace hestova::exchange
