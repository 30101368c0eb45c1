#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// The SMS settings (caption "短信设置"): the modem's port, the receiving and the monitoring numbers
// (system parameters 4001 and 4002), and a test message to the receiving numbers.
class TfmMsgSet : public QDialog {
    Q_OBJECT

public:
    explicit TfmMsgSet(QWidget* owner = nullptr);

    QComboBox* edtMsgPort;
    QLineEdit* edtMob1;
    QLineEdit* edtMob2;
    QPushButton* btnSave;
    QPushButton* cxButton1;

public slots:
    void FormShow();
    void btnSaveClick();
    void cxButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool shown_ = false;
};
