#pragma once

#include "DatasetEditorWindow.h"

class QCheckBox;

namespace hestova {

// The users, modules and roles windows: the editor pattern plus the box 是否激活, which shows the
// row's 是否激活 = '1' and is written as "1"/"0" when the row is saved.
class AuthEditorWindow : public DatasetEditorWindow {
    Q_OBJECT

public:
    AuthEditorWindow(QWidget* owner, const QString& objectName, const QString& caption,
                     const QString& rightModule);

    QCheckBox* cbActive;

protected:
    // Adds the box as the last row of the edit panel.
    void addActiveBox();
    bool beforePost() override;
    void afterAppend() override;
    void afterScroll() override;
};

} // namespace hestova
