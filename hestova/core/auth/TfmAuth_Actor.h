#pragma once

#include "AuthEditorWindow.h"

// Roles. Read-only unless qz.ini [登录] 角色编辑 is other than "0". A role is renamed only to a
// name that no role, right or assignment uses yet, so that it keeps exactly its own rights.
class TfmAuth_Actor : public hestova::AuthEditorWindow {
    Q_OBJECT

public:
    explicit TfmAuth_Actor(QWidget* owner = nullptr);

protected:
    void dsStateChange() override;
    bool beforePost() override;
};
