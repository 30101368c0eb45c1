#pragma once

#include "DatasetEditorWindow.h"
#include "HestovaEnvironment.h"
#include "forms/testing/scripted_dialogs.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

// A depot database with two users: "admin" (every right) and "reader", who may only read the
// editors' modules.
class BaseDataTest : public ::testing::Test {
protected:
    BaseDataTest() {
        env.addUser("admin", "管理员甲", "adminpw", {"101"});
        env.addUser("reader", "读者", "readpw", {"301:只读"});
        for (const char* module : {"Base_XT", "Base_MDD", "Base_corp", "Terminal", "Base_SF_Danjia",
                                   "Base_SFRZ_Danjia", "Account_Group"})
            env.admin.exec(
                "update 角色权限表 set 权限='1' where 角色名='301' and 模块名=? and 控制编码='read'",
                {module});
    }

    // Level 2 for "admin", 1 for "reader".
    void loginAtLevel(int level) {
        ASSERT_TRUE(level == 2 ? env.login("admin", "adminpw") : env.login("reader", "readpw"));
    }

    std::string value(const char* sql, const zv::odbc::Params& params = {}) {
        return env.admin.queryText(sql, params);
    }

    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
};

// Buttons as enabled: 添加 修改 删除 取消 保存 关闭, then the edit panel.
inline std::string states(const hestova::DatasetEditorWindow& w) {
    std::string s;
    for (const QWidget* b : {static_cast<QWidget*>(w.btnAdd), static_cast<QWidget*>(w.btnUpdate),
                             static_cast<QWidget*>(w.btnDel), static_cast<QWidget*>(w.btnCancel),
                             static_cast<QWidget*>(w.btnSave), static_cast<QWidget*>(w.btnExit),
                             static_cast<QWidget*>(w.panEdit)})
        s += b->isEnabled() ? '1' : '0';
    return s;
}

// Types text into a box as a user does (any characters).
inline void typeText(QWidget* box, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}
