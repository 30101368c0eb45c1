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

// The database account the program works as: ini [登录] dbuser (root when missing) with the
// deciphered [登录] passwd.
struct DatabaseAccount {
    QString user;
    QString password;
};

struct ServerConnection {
    DatabaseAccount account;
    // False when the user's data source could not be written; the server was reached all the same.
    bool registered = true;
};

// Registers "food" for the server and connects to it with the account of the ini. Throws odbc::Error
// when the connection fails.
ServerConnection connectToServer(const QString& server);
// Tells the clerk that the server was not kept in the data source (ServerConnection::registered).
void tellServerNotRegistered(QWidget* owner);

} // namespace hestova
