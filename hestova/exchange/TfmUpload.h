#pragma once

#include "data/dataset.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

// 数据上传: the vouchers of one kind with their upload counts, and the statements that would upload
// them, shown one by one and never run.
class TfmUpload : public QDialog {
    Q_OBJECT

public:
    explicit TfmUpload(QWidget* owner = nullptr);

    zv::data::Dataset& qrLocal() { return qrLocal_; }
    zv::data::Dataset& qrRemote() { return qrRemote_; }

    QComboBox* edtTbl;
    QLineEdit* edtServer;
    QLabel* lbl_stat;
    QTableView* gridRK;
    QTableView* gridCK;
    QTableView* gridWG;
    QPlainTextEdit* Memo1;
    QAction* actFind;
    QAction* actUpload;

public slots:
    void actFormShowExecute();
    void actFindExecute();
    void actUploadExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    zv::data::Dataset qrLocal_;
    zv::data::Dataset qrRemote_;
};
