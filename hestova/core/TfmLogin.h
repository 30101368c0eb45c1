#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The login dialog: connects through the data source "food", checks the user and fills the session.
class TfmLogin : public QDialog {
    Q_OBJECT

public:
    explicit TfmLogin(QWidget* owner = nullptr);
    ~TfmLogin() override;

    QLineEdit* edtUser;
    QLineEdit* edtPasswd;
    QLineEdit* edtServer;
    QPushButton* cxButton2;
    QPushButton* cxButton1;

    // Starts the day's database dump when the dump tool is present.
    void DailyBackup(const QString& server);

public slots:
    void FormShow();
    void cxButton2Click();
    void cxButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void logIn();
};

extern TfmLogin* fmLogin;
