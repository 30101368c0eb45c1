#pragma once

#include "HestovaEnvironment.h"
#include "forms/testing/scripted_dialogs.h"

#include <QStringList>
#include <gtest/gtest.h>

// A depot database with the administrator "admin" (role 101) logged in.
class AuthTest : public ::testing::Test {
protected:
    AuthTest() {
        env.addUser("admin", "管理员甲", "adminpw", {"101"});
        env.addUser("zhang", "张三", "secret", {"201:检验员"});
    }

    void loginAs(const QString& user, const QString& password) { ASSERT_TRUE(env.login(user, password)); }

    // Grants a role these control codes on a module (the rows exist through the schema's triggers).
    void grant(const QString& role, const QString& module, const QStringList& codes) {
        for (const QString& code : codes)
            env.admin.exec("update 角色权限表 set 权限='1' where 角色名=? and 模块名=? and 控制编码=?",
                           {role.toStdString(), module.toStdString(), code.toStdString()});
    }

    std::string value(const char* sql, const zv::odbc::Params& params = {}) {
        return env.admin.queryText(sql, params);
    }

    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
};
