#include "HestovaEnvironment.h"
#include "TfmLogin.h"
#include "TfmMain.h"
#include "TfmServer.h"
#include "TfmWait.h"
#include "forms/testing/scripted_dialogs.h"
#include "odbc/data_source.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using zv::forms::testing::ScriptedDialogs;

class Startup : public ::testing::Test {
protected:
    Startup() { env.addUser("zhang", "张三", "secret", {"201:检验员"}); }

    // The login dialog as a user would work it: shown, filled, 登录 pressed.
    void expectLogin(const QString& user, const QString& password) {
        dialogs.expectModal("fmLogin", [=](QDialog& dialog) {
            fmLogin->FormShow();
            fmLogin->edtUser->setText(user);
            fmLogin->edtPasswd->setText(password);
            fmLogin->cxButton2->click();
            return dialog.result();
        });
    }

    int count(const char* sql, const zv::odbc::Params& params = {}) {
        return std::stoi(env.admin.queryText(sql, params));
    }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

TEST_F(Startup, AsksForTheServerFirstWhenTheIniNamesNone) {
    env.writeIni("登录", "server", "");
    dialogs.expectModal("fmServer", [](QDialog& dialog) {
        fmServer->edtServer->setText("localhost");
        fmServer->Button1->click();
        return dialog.result();
    });
    expectLogin("zhang", "secret");

    ASSERT_TRUE(env.main->actFormShowExecute());
    EXPECT_EQ(dialogs.pending(), 0u);
    // The server dialog wrote "server", the login "Server": one key, read back as the login left it.
    EXPECT_EQ(env.readIni("登录", "SERVER"), "本机");
    QFile ini(env.programFolder() + "/qz/qz.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(ini.readAll()).count(QRegularExpression("(?im)^server=")), 1);
}

TEST_F(Startup, ServerDialogStaysOpenWhenTheServerCannotBeReached) {
    env.writeIni("登录", "server", "");
    zv::odbc::writeUserDataSource("food",
                                  {{"PORT", "1"}, {"SOCKET", "/nonexistent"}}); // nothing listens there
    dialogs.expectModal("fmServer", [](QDialog& dialog) {
        fmServer->edtServer->setText("127.0.0.1");
        fmServer->Button1->click();
        EXPECT_EQ(fmServer->windowTitle(), "连接数据库失败！");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        return int(QDialog::Rejected); // closed without a connection
    });
    dialogs.expectMessage("无法连接数据库!");
    EXPECT_FALSE(env.main->actFormShowExecute());
    EXPECT_TRUE(env.main->LoginName.isEmpty());
}

TEST_F(Startup, LoginFillsTheSessionRegistersTheTerminalAndPrefixesTheCaption) {
    env.addUser("li", "李四", "pw", {"301:检验员", "302:司磅员", "303:系统管理员"});
    env.admin.exec("update sysvexo set content='实际单价' where code=1029");
    expectLogin("li", "pw");
    ASSERT_TRUE(env.main->actFormShowExecute());

    EXPECT_EQ(env.main->LoginName, "li");
    EXPECT_EQ(env.main->UserName, "李四");
    const QStringList roles = env.main->RoleText.split(' ');
    ASSERT_EQ(roles.size(), 4); // the text begins with a blank
    EXPECT_TRUE(roles[0].isEmpty());
    EXPECT_EQ(QSet<QString>(roles.begin() + 1, roles.end()),
              (QSet<QString>{"检验员", "司磅员", "系统管理员"}));
    EXPECT_TRUE(fmWait->UserHasRole("管理员"));
    EXPECT_EQ(env.main->windowTitle(), "一分厂-粮食出入库系统");
    EXPECT_EQ(env.main->PriceMode, "实际单价");
    EXPECT_EQ(env.readIni("登录", "缺省用户"), "li");
    EXPECT_FALSE(env.main->TerminalMac.isEmpty());
    EXPECT_EQ(count("select count(*) from 终端表 where MAC=?", {env.main->TerminalMac.toStdString()}), 1);
}

TEST_F(Startup, AKnownTerminalIsUpdatedNotAddedAgain) {
    const QString mac = fmWait->GetLocalMac();
    env.admin.exec("insert into 终端表(MAC,IP地址,描述) values(?,'10.9.9.9','old')", {mac.toStdString()});
    expectLogin("zhang", "secret");
    ASSERT_TRUE(env.main->actFormShowExecute());
    EXPECT_EQ(count("select count(*) from 终端表"), 1);
    EXPECT_NE(env.admin.queryText("select IP地址 from 终端表"), "10.9.9.9");
}

TEST_F(Startup, EndsWithoutALoginWhenTheUserQuits) {
    dialogs.expectModal("fmLogin", [](QDialog& dialog) {
        fmLogin->cxButton1->click();
        return dialog.result();
    });
    EXPECT_FALSE(env.main->actFormShowExecute());
    EXPECT_TRUE(env.main->PasswordKey.isEmpty());
    EXPECT_EQ(count("select count(*) from 终端表"), 0);
}

TEST_F(Startup, RefusesWrongPasswordsInactiveUsersAndAMissingIni) {
    env.admin.exec("insert into 用户表(登录名,姓名,密码,是否激活) values('old','旧',?,'0')",
                   {fmWait->EncryptString("secret", env.main->PasswordKey).toStdString()});
    env.admin.exec("insert into 用户角色表(登录名,角色名) values('old','201')");
    for (const auto& [user, password] :
         {std::pair{"zhang", "wrong"}, {"old", "secret"}, {"x' or '1'='1", "x' or '1'='1"}}) {
        dialogs.expectMessage("用户名或者密码不正确！");
        EXPECT_FALSE(env.login(user, password)) << user;
    }
    QFile::remove(env.programFolder() + "/qz/qz.ini");
    dialogs.expectMessage("没有发现文件qz.ini文件，请检查您程序所在的位置!");
    EXPECT_FALSE(env.login("zhang", "secret"));
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(Startup, AQuoteInTheUserNameIsHarmless) {
    env.addUser("o'neil", "O'Neil", "p'w", {"201"});
    EXPECT_TRUE(env.login("o'neil", "p'w"));
    EXPECT_EQ(env.main->UserName, "O'Neil");
}

TEST_F(Startup, ConnectionFailureAtLoginKeepsTheDialogOpen) {
    env.writeIni("登录", "passwd", fmWait->EncryptString("not-the-password", env.main->PasswordKey));
    dialogs.expectMessage("无法连接数据库");
    EXPECT_FALSE(env.login("zhang", "secret"));
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(Startup, PriceModeIsTheRealPriceOnlyWhenTheParameterSaysExactlySo) {
    ASSERT_TRUE(env.login("zhang", "secret"));
    const std::pair<const char*, const char*> cases[] = {
        {"实际单价", "实际单价"}, {"标准单价", "标准单价"}, {"实际", "标准单价"}, {"", "标准单价"}};
    for (const auto& [content, mode] : cases) {
        env.admin.exec("update sysvexo set content=? where code=1029", {content});
        env.main->LoadPriceMode();
        EXPECT_EQ(env.main->PriceMode, mode) << content;
    }
    env.admin.exec("delete from sysvexo where code=1029");
    env.main->LoadPriceMode();
    EXPECT_EQ(env.main->PriceMode, "标准单价");
}

TEST_F(Startup, InstrumentSelectorFollowsTheScaleSettings) {
    env.main->FillInstrumentSelector(); // usecount "1" by default
    EXPECT_TRUE(env.main->cbxCZQ->isHidden());
    EXPECT_TRUE(env.main->panCZQ->isHidden());

    env.writeIni("称重器", "usecount", "1,2,");
    env.writeIni("称重器", "count", "2");
    env.writeIni("称重器1", "name", "东磅");
    env.writeIni("称重器2", "name", "西磅");
    env.writeIni("称重器", "current", "2");
    env.main->FillInstrumentSelector();
    EXPECT_FALSE(env.main->cbxCZQ->isHidden());
    EXPECT_EQ(env.main->cbxCZQ->count(), 2);
    EXPECT_EQ(env.main->panCZQ->text(), "西磅");

    env.main->cbxCZQPropertiesChange("东磅");
    EXPECT_EQ(env.readIni("称重器", "current"), "1");
    EXPECT_EQ(env.main->panCZQ->text(), "东磅");

    // The list is read as numbers: instrument 1 is not listed by "10,11,".
    env.writeIni("称重器", "usecount", "10,11,");
    env.writeIni("称重器", "count", "11");
    env.writeIni("称重器10", "name", "十号");
    env.writeIni("称重器11", "name", "十一号");
    env.main->FillInstrumentSelector();
    QStringList names;
    for (int i = 0; i < env.main->cbxCZQ->count(); ++i)
        names << env.main->cbxCZQ->itemText(i);
    EXPECT_EQ(names, (QStringList{"十号", "十一号"}));
}

} // namespace
