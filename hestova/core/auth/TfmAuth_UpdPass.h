/*
 * Declares the password-change dialog: the old password, a new one typed twice, and save and close
 * buttons.
 */
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The logged-in user's password change.
class TfmAuth_UpdPass : public QDialog {
    Q_OBJECT

public:
    explicit TfmAuth_UpdPass(QWidget* owner = nullptr);

    QLineEdit* edtOld;
    QLineEdit* edtNew1;
    QLineEdit* edtNew2;
    QPushButton* btnSave;
    QPushButton* btnExit;

public slots:
    void btnSaveClick();
    void btnExitClick();
};
