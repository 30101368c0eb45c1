#pragma once

#include "AuthEditorWindow.h"

// Roles. Read-only unless qz.ini [登录] 角色编辑 is other than "0".
class TfmAuth_Actor : public hestova::AuthEditorWindow {
    Q_OBJECT

public:
    explicit TfmAuth_Actor(QWidget* owner = nullptr);

protected:
    void dsStateChange() override;
};
