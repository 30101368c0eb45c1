#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The server-address dialog: points the data source "food" at a server and connects.
// Closing it without a connection ends the start-up (result Rejected).
class TfmServer : public QDialog {
    Q_OBJECT

public:
    explicit TfmServer(QWidget* owner = nullptr);
    ~TfmServer() override;

    QLineEdit* edtServer;
    QPushButton* Button1;

public slots:
    void Button1Click();
};

extern TfmServer* fmServer;

namespace hestova {

// False, after the standard message, when qz/qz.ini is missing.
bool checkIniFilePresent(QWidget* owner);

// Registers "food" for the server and connects with the deciphered ini [登录] passwd; returns
// the plain password. Throws odbc::Error when the connection fails.
QString connectToServer(const QString& server);

} // namespace hestova
