#pragma once

#include "AuthEditorWindow.h"

class QLineEdit;

// Users. The password fields never show a stored password: they start empty, and a password is
// enciphered and stored only when one is typed. The built-in user "11" cannot be deleted and keeps
// its login name.
class TfmAuth_User : public hestova::AuthEditorWindow {
    Q_OBJECT

public:
    explicit TfmAuth_User(QWidget* owner = nullptr);

    QLineEdit* edtLoginName;
    QLineEdit* edtPasswd1;
    QLineEdit* edtPasswd2;

public slots:
    void qrAuthAfterScroll();

protected:
    bool canDelete() override;
    bool beforePost() override;
    void afterAppend() override;
    void afterEdit() override;
    void afterScroll() override;
};

namespace hestova {
// The login name of the built-in administrator.
inline const QString kBuiltInUser = QStringLiteral("11");
} // namespace hestova
