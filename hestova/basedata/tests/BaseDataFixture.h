#pragma once

#include "DatasetEditorWindow.h"
#include "EditorStates.h"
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

// Types text into a box as a user does (any characters).
inline void typeText(QWidget* box, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}
