#pragma once

#include "DatasetEditorWindow.h"

#include <QGroupBox>
#include <QPushButton>
#include <string>

namespace hestova::testing {

// An editor's controls as enabled, '1' or '0': 添加 修改 删除 取消 保存 关闭, then the edit panel.
inline std::string editorStates(const DatasetEditorWindow& w) {
    std::string s;
    for (const QWidget* b : {static_cast<QWidget*>(w.btnAdd), static_cast<QWidget*>(w.btnUpdate),
                             static_cast<QWidget*>(w.btnDel), static_cast<QWidget*>(w.btnCancel),
                             static_cast<QWidget*>(w.btnSave), static_cast<QWidget*>(w.btnExit),
                             static_cast<QWidget*>(w.panEdit)})
        s += b->isEnabled() ? '1' : '0';
    return s;
}

} // namespace hestova::testing
