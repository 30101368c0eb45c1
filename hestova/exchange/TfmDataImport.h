#pragma once

#include "TableListWindow.h"
#include "TfmWait.h"
#include "data/dataset.h"

class QPushButton;
class QRadioButton;
class QTableView;

// 数据恢复: the checked tables from the sheets of a workbook in the chosen mode, with the history of
// restores.
class TfmDataImport : public hestova::exchange::TableListWindow {
    Q_OBJECT

public:
    explicit TfmDataImport(QWidget* owner = nullptr);

    QRadioButton* rbAppend;
    QRadioButton* rbCover;
    QRadioButton* rbUpdate;
    QRadioButton* rbDel;
    QPushButton* bbnImport;
    QTableView* DBGrid1;
    zv::data::Dataset& qrLog() { return qrLog_; }

public slots:
    void FormShow() override;
    void bbnImportClick();

private:
    // The chosen mode and its name in the log row.
    std::pair<TfmWait::ImportMode, QString> chosenMode() const;
    void openLog();

    zv::data::Dataset qrLog_;
};
