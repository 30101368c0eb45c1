#include "HestovaEnvironment.h"
#include "ProgramFolder.h"
#include "TDM.h"
#include "TfmLogin.h"
#include "TfmMain.h"
#include "TfmServer.h"
#include "TfmWait.h"
#include "forms/testing/dialogs_in_front.h"
#include "forms/testing/scripted_dialogs.h"
#include "odbc/data_source.h"
#include "odbc/testing/test_database.h"
#include "testing/wait_scale.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using zv::forms::testing::ScriptedDialogs;

// The system's data sources of this program, made before its first connection.
const zv::odbc::testing::TempSystemOdbcIni systemDataSources;

// Answers through the scripted dialogs and notes whether the progress window was on screen
// when each message box came up.
class ProgressWatch final : public zv::forms::testing::DialogsInFront {
public:
    std::vector<bool> progressShown;

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
        progressShown.push_back(fmWait->isVisible());
        return DialogsInFront::messageBox(owner, text, caption, flags);
    }
};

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
    // Said when the dialog shows (it takes no skin) and again when logging in.
    QFile::remove(env.programFolder() + "/qz/qz.ini");
    dialogs.expectMessage("没有发现文件qz.ini文件，请检查您程序所在的位置!");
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

// The program works as the database account of its ini, not as root.
TEST_F(Startup, LogsInAsTheDatabaseAccountOfTheIni) {
    const std::string account = "u" + env.database.name();
    const std::string grantee = "'" + account + "'@'localhost'";
    env.admin.exec("create or replace user " + grantee + " identified by 'depot-pw'");
    env.admin.exec("grant select, insert, update, delete on `" + env.database.name() + "`.* to " + grantee);
    env.writeIni("登录", "dbuser", QString::fromStdString(account));
    env.writeIni("登录", "passwd", fmWait->EncryptString("depot-pw", env.main->PasswordKey));
    EXPECT_TRUE(env.login("zhang", "secret"));
    EXPECT_EQ(DM->ado.queryText("select current_user()"), account + "@localhost");
    EXPECT_EQ(env.main->DbUser, QString::fromStdString(account));
    EXPECT_EQ(env.main->DbPassword, "depot-pw");
    env.admin.exec("drop user " + grantee);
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

TEST_F(Startup, AnInstrumentChoiceThatCannotReachTheIniFileIsToldInAnErrorBox) {
    const QString ini = env.programFolder() + "/qz/qz.ini";
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkdir(ini)); // neither readable nor writable as a file
    dialogs.expectMessage("");
    env.main->cbxCZQPropertiesChange("东磅");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith("无法读写配置文件。"))
        << dialogs.shown()[0].text.toStdString();
}

TEST_F(Startup, LoginFailuresCloseTheProgressWindowBeforeTheirMessage) {
    ProgressWatch watch; // in front of `dialogs`
    env.loginDialog->show();
    auto press = [&](const QString& user, const QString& password) {
        fmLogin->FormShow();
        fmLogin->edtUser->setText(user);
        fmLogin->edtPasswd->setText(password);
        fmLogin->cxButton2->click();
        EXPECT_FALSE(fmWait->isVisible()) << user.toStdString();
        EXPECT_NE(fmLogin->result(), QDialog::Accepted) << user.toStdString();
    };
    dialogs.expectMessage("用户名或者密码不正确！");
    press("zhang", "wrong");
    // A password GBK cannot hold, and a database error after the connection: the button's handler
    // reports them like every other handler.
    dialogs.expectMessage("输入中含有系统字符集（GBK）中没有的字符，请修改后重试。");
    press("zhang", "密码😀");
    env.admin.exec("drop view v_useractor");
    dialogs.expectMessage("");
    press("zhang", "secret");
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("数据库操作失败。\n"));
    EXPECT_EQ(watch.progressShown, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(Startup, ServerDialogReportsAnUnreadableIni) {
    QFile::remove(env.programFolder() + "/qz/qz.ini");
    QDir(env.programFolder()).mkpath("qz/qz.ini"); // there, but not a file that can be read
    dialogs.expectMessage("");
    fmServer->Button1->click();
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("无法读写配置文件。"));
    EXPECT_NE(fmServer->result(), QDialog::Accepted);
}

// A qz.ini that is there but cannot be read ends the program before any window, with a box that
// names the file and the reason.
TEST_F(Startup, AnUnreadableIniIsNamedAndEndsTheProgram) {
    const QString ini = env.programFolder() + "/qz/qz.ini";
    EXPECT_TRUE(hestova::programIniReadable());
    const struct {
        QByteArray bytes; // empty: a folder in its place
        const char* reason;
    } cases[] = {
        {"[登录]\nserver=localhost\n[安全]\nSealKey=钥\n", "第4行不是GBK编码的文本"}, // saved as UTF-8
        {QByteArray::fromHex("81ff00fe7f80"), "第1行不是GBK编码的文本"},
        {{}, "它不是文件"},
    };
    for (const auto& c : cases) {
        QFile::remove(ini);
        if (c.bytes.isEmpty()) {
            QDir(env.programFolder()).mkpath("qz/qz.ini");
        } else {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        dialogs.expectMessage("");
        EXPECT_FALSE(hestova::programIniReadable());
        const zv::forms::testing::ShownDialog& box = dialogs.shown().back();
        EXPECT_TRUE(box.text.startsWith("无法读取配置文件“" + ini + "”：")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.reason))) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith("\n程序将退出。")) << box.text.toStdString();
        EXPECT_EQ(box.flags, unsigned(zv::forms::MB_ICONERROR));
        QDir(ini).removeRecursively();
    }
    QFile::remove(ini); // no file: the windows that need it tell
    EXPECT_TRUE(hestova::programIniReadable());
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(Startup, EnterInTheUserNameMovesToThePasswordAndEnterThereLogsIn) {
    env.loginDialog->show();
    QApplication::setActiveWindow(env.loginDialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(env.loginDialog.get()));
    fmLogin->edtUser->setFocus();
    fmLogin->edtUser->clear();
    QTest::keyClicks(fmLogin->edtUser, "zhang");
    QTest::keyClick(fmLogin->edtUser, Qt::Key_Return);
    EXPECT_TRUE(fmLogin->edtPasswd->hasFocus());
    EXPECT_TRUE(env.main->LoginName.isEmpty()); // nothing submitted, no message
    QTest::keyClicks(fmLogin->edtPasswd, "secret");
    QTest::keyClick(fmLogin->edtPasswd, Qt::Key_Return);
    EXPECT_EQ(env.main->LoginName, "zhang");
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(Startup, TheMasterPasswordStartsASessionWithoutAUser) {
    env.writeIni("安全", "MasterPassword", "keeper@depot.cn");
    expectLogin("nobody", "keeper@depot.cn");
    ASSERT_TRUE(env.main->actFormShowExecute());
    EXPECT_TRUE(env.main->LoginName.isEmpty());
    EXPECT_EQ(env.main->windowTitle(), "粮食出入库系统"); // no branch prefix
    EXPECT_EQ(count("select count(*) from 终端表"), 0);
    EXPECT_EQ(dialogs.pending(), 0u);

    // Off while the setting is empty: the same login is refused.
    env.writeIni("安全", "MasterPassword", "");
    dialogs.expectMessage("用户名或者密码不正确！");
    EXPECT_FALSE(env.login("nobody", ""));
}

TEST_F(Startup, ADatabaseErrorAfterTheLoginKeepsTheMainWindowOpen) {
    env.admin.exec("drop table 终端表");
    expectLogin("zhang", "secret");
    dialogs.expectMessage("");
    env.main->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.pending() == 0; }, zv::scaledWait(5000)));
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("数据库操作失败。\n"));
    EXPECT_TRUE(env.main->isVisible());
    EXPECT_EQ(env.main->LoginName, "zhang");
}

TEST_F(Startup, TheServerTypedInTheLoginIsTheServerConnectedTo) {
    const struct {
        const char* server;
        bool connects;
    } cases[] = {{"nohost.invalid", false}, {"127.0.0.1", true}, {"本机", true}};
    for (const auto& c : cases) {
        env.writeIni("登录", "Server", "本机");
        fmLogin->FormShow();
        fmLogin->edtUser->setText("zhang");
        fmLogin->edtPasswd->setText("secret");
        fmLogin->edtServer->setText(c.server);
        if (!c.connects)
            dialogs.expectMessage("无法连接数据库");
        fmLogin->cxButton2->click();
        EXPECT_EQ(!env.main->LoginName.isEmpty(), c.connects) << c.server;
        env.main->LoginName.clear();
        EXPECT_EQ(env.readIni("登录", "Server"), c.connects ? c.server : "本机") << c.server;
    }
    EXPECT_EQ(dialogs.pending(), 0u);
}

// A depot whose data source only the system's odbc.ini holds: this computer's server is reached by the
// socket the source names, another server by its address, never by that socket; also once the login
// has written the server into the user's data source.
TEST_F(Startup, TheServerOfASystemDataSourceIsReachedAsItsNameSays) {
    const struct {
        const char* server;
        std::string port;
        bool bySocket;
    } cases[] = {{"localhost", "1", true}, {"127.0.0.1", std::to_string(env.database.server().port), false}};
    for (const auto& c : cases) {
        const zv::odbc::testing::TempOdbcIni noUserDataSources;
        systemDataSources.writeDataSource("food", {{"Driver", zv::odbc::mariaDbDriver()},
                                                   {"SERVER", c.server},
                                                   {"PORT", c.port},
                                                   {"SOCKET", env.database.server().socket.string()},
                                                   {"DATABASE", env.database.name()}});
        for (const bool loggedIn : {false, true}) {
            SCOPED_TRACE(std::string(c.server) + (loggedIn ? ", after the login" : ""));
            if (loggedIn)
                hestova::registerFoodDataSource(c.server);
            DM->Connect(c.server, "root", "");
            EXPECT_EQ(DM->ado.queryText("select database()"), env.database.name());
            // A client over TCP shows as host:port, one over the socket as the host alone.
            const std::string client =
                DM->ado.queryText("select host from information_schema.processlist where id=connection_id()");
            EXPECT_EQ(client.find(':') == std::string::npos, c.bySocket) << client;
        }
    }
}

using Values = std::vector<std::pair<std::string, std::string>>;

// The keys of the user's odbc.ini in order, "a b c".
std::string keysOf(const std::filesystem::path& file) {
    QFile ini(QString::fromStdString(file.string()));
    EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
    QStringList keys;
    for (const QByteArray& line : ini.readAll().split('\n'))
        if (line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('='))).trimmed();
    keys.sort();
    return keys.join(' ').toStdString();
}

// ODBCINI names `path` while it lives.
class UserOdbcIniAt {
public:
    explicit UserOdbcIniAt(const QString& path) : previous_(qgetenv("ODBCINI")) {
        qputenv("ODBCINI", path.toLocal8Bit());
    }
    ~UserOdbcIniAt() { qputenv("ODBCINI", previous_); }

private:
    QByteArray previous_;
};

// The login keeps in the user's data source the server the clerk chose and nothing of the system's
// source (its password above all), so that a change of the system's is seen at the next login. A user
// file where an earlier version copied the system's source loses the copy and keeps the user's own.
TEST_F(Startup, TheLoginKeepsOnlyTheChosenServerInTheUsersDataSource) {
    const Values system{{"Driver", zv::odbc::mariaDbDriver()},
                        {"SERVER", "db.depot.invalid"},
                        {"PORT", std::to_string(env.database.server().port)},
                        {"DATABASE", env.database.name()},
                        {"UID", "root"},
                        {"PWD", "system-secret"}};
    const struct {
        const char* userFile;
        Values written;
        const char* kept;
    } cases[] = {{"none", {}, "SERVER"},
                 {"an earlier version's copy",
                  [&] {
                      Values copy = system;
                      copy.insert(copy.end(), {{"SERVER", "127.0.0.1"}, {"Description", "柜台"}});
                      return copy;
                  }(),
                  "Description SERVER"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userFile);
        const zv::odbc::testing::TempOdbcIni ini;
        systemDataSources.writeDataSource("food", system);
        if (!c.written.empty())
            zv::odbc::writeUserDataSource("food", c.written);
        env.writeIni("登录", "Server", "127.0.0.1");
        ASSERT_TRUE(env.login("zhang", "secret"));
        EXPECT_EQ(keysOf(ini.path()), c.kept);
        EXPECT_EQ(zv::odbc::readDataSource("food", "SERVER"), "127.0.0.1");

        systemDataSources.writeDataSource("food", {{"PORT", "1"}}); // nothing listens there
        env.main->LoginName.clear();
        dialogs.expectMessage("无法连接数据库");
        EXPECT_FALSE(env.login("zhang", "secret"));
        EXPECT_EQ(dialogs.pending(), 0u);
    }
}

// A user's odbc.ini that cannot be written is told, and both dialogs reach the chosen server with the
// system's source all the same.
TEST_F(Startup, AUserDataSourceThatCannotBeWrittenIsToldAndTheServerStillReached) {
    systemDataSources.writeDataSource("food", {{"Driver", zv::odbc::mariaDbDriver()},
                                               {"SERVER", "db.depot.invalid"},
                                               {"PORT", std::to_string(env.database.server().port)},
                                               {"DATABASE", env.database.name()}});
    const QTemporaryDir folder;
    const UserOdbcIniAt unwritable(folder.path()); // a folder, not a file
    const QString told = "无法在ODBC数据源food中保存服务器地址，本次仍直接连接所选的服务器。";

    dialogs.expectMessage(told);
    fmServer->edtServer->setText("127.0.0.1");
    fmServer->Button1->click();
    EXPECT_EQ(fmServer->result(), QDialog::Accepted);
    EXPECT_EQ(DM->ado.queryText("select database()"), env.database.name());

    DM->ado.close();
    env.writeIni("登录", "Server", "127.0.0.1");
    dialogs.expectMessage(told);
    EXPECT_TRUE(env.login("zhang", "secret"));
    EXPECT_EQ(DM->ado.queryText("select database()"), env.database.name());
    EXPECT_EQ(dialogs.pending(), 0u);
}

// The day's dump is of the server the login reached, also when the user's data source could not be
// written and the system's names another: by its name, or by the source's socket for 本机.
TEST_F(Startup, TheDaysDumpIsOfTheServerTheLoginReached) {
    env.installDumpTool("exec mariadb-dump --no-defaults \"$@\"");
    env.admin.exec("create table depot_marker (v int)");
    systemDataSources.writeDataSource("food", {{"Driver", zv::odbc::mariaDbDriver()},
                                               {"SERVER", "db.depot.invalid"},
                                               {"PORT", std::to_string(env.database.server().port)},
                                               {"SOCKET", env.database.server().socket.string()},
                                               {"DATABASE", env.database.name()}});
    const QTemporaryDir folder;
    const UserOdbcIniAt unwritable(folder.path()); // a folder, not a file
    const struct {
        const char* chosen;
        const char* host;
    } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"本机", "localhost"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        QFile::remove(env.todaysDump());
        QFile::remove(env.todaysDump() + ".err");
        env.writeIni("登录", "Server", c.chosen);
        env.main->LoginName.clear();
        dialogs.expectMessage("无法在ODBC数据源food中保存服务器地址，本次仍直接连接所选的服务器。");
        EXPECT_TRUE(env.login("zhang", "secret"));
        env.waitForDumps();

        QFile error(env.todaysDump() + ".err");
        EXPECT_FALSE(error.exists()) << (error.open(QIODevice::ReadOnly) ? error.readAll().toStdString()
                                                                         : "");
        QFile dump(env.todaysDump());
        EXPECT_TRUE(dump.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(dump.readAll());
        EXPECT_TRUE(
            text.contains(QString("Host: %1    Database: %2").arg(c.host, env.database.name().c_str())))
            << text.left(300).toStdString();
        EXPECT_TRUE(text.contains("CREATE TABLE `depot_marker`"));
    }
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
