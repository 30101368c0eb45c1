#pragma once

#include "AuthEditorWindow.h"

// Modules: 模块名, order, ribbon bar, group, display name, remark and 是否激活.
class TfmAuth_Mod : public hestova::AuthEditorWindow {
    Q_OBJECT

public:
    explicit TfmAuth_Mod(QWidget* owner = nullptr);
};
