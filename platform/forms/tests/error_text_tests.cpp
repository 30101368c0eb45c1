/*
 * Tests that errorText turns each kind of failure into the message a user sees, and that guard,
 * guardWindowShow and guardOpening show that message. The fixture rebuilds two linked tables on
 * one shared test database before each test. Its helper told runs a statement and returns the
 * translated text of any odbc::Error it throws. The tests queue expected messages with
 * expectMessage, then check that none is still pending. The last tests cut a connection to see how
 * often a lost connection is told.
 */
#include "data/dataset.h"
#include "data/row_removal.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"
#include "odbc/error.h"
#include "odbc/testing/dropping_proxy.h"
#include "odbc/testing/test_database.h"
#include "odbc/transaction_retry.h"
#include "text/gbk.h"

#include <QCoreApplication>
#include <QDialog>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace zv::forms {
namespace {

class ErrorText : public ::testing::Test {
protected:
    // One database serves the whole suite, and each test only opens its own connection in SetUp.
    static void SetUpTestSuite() { db = new odbc::testing::TestDatabase; }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override {
        c = db->connect();
        // The referencing table is listed first so its foreign key does not stand in the way of
        // dropping 用户表.
        c.exec("drop table if exists 用户角色表, 用户表");
        // 登录名 is required and unique, 姓名 allows four characters, and 金额 fits six digits with two
        // decimals. The cases below break each of these rules.
        c.exec("create table 用户表 (编号 int auto_increment primary key, 登录名 varchar(20) not null, "
               "姓名 varchar(4), 金额 decimal(6,2), unique key uk_user_login (登录名))");
        c.exec("create table 用户角色表 (登录名 varchar(20) not null, "
               "foreign key (登录名) references 用户表 (登录名))");
        // A user and a role row pointing at it make a duplicate insert, a blocked delete and a
        // foreign-key miss possible.
        c.exec("insert into 用户表 (登录名) values ('zhang')");
        c.exec("insert into 用户角色表 values ('zhang')");
    }

    // What the user is told when the statement fails.
    std::string told(const std::string& sql) {
        // Only odbc::Error is caught, so any other exception fails the test. A statement that
        // succeeds yields "no error" and shows up as a mismatch.
        try {
            c.exec(sql);
        } catch (const odbc::Error& e) {
            return errorText(e).toStdString();
        }
        return "no error";
    }

    // Inline static, so the same pointer is shared by every test of the suite and is set only in
    // SetUpTestSuite.
    static inline odbc::testing::TestDatabase* db = nullptr;
    odbc::Connection c;
};

TEST_F(ErrorText, TheServersErrorsBecomeShortChineseTexts) {
    // Each pair is a failing statement and the exact text expected for it. A SQLSTATE 45000
    // message is passed through as is. The last case cross-joins the collations table three times
    // under a 0.001 second limit so that the statement times out.
    const std::pair<const char*, const char*> cases[] = {
        {"insert into 用户表 (登录名) values ('zhang')", "“zhang”已经存在，不能重复！"},
        {"insert into 用户表 (姓名) values ('x')", "请填写“登录名”！"},
        {"insert into 用户表 (登录名) values (null)", "请填写“登录名”！"},
        {"delete from 用户表", "该记录正被其他数据使用，不能删除或修改！"},
        {"insert into 用户角色表 values ('nobody')", "所选的数据已不存在，不能保存！"},
        {"insert into 用户表 (登录名, 姓名) values ('li', '一二三四五')", "“姓名”的内容太长！"},
        {"insert into 用户表 (登录名, 金额) values ('li', 123456)", "“金额”的数值超出范围！"},
        {"insert into 用户表 (登录名, 金额) values ('li', 'abc')", "“金额”的值不正确！"},
        {"signal sqlstate '45000' set message_text = '角色名已被使用'", "角色名已被使用"},
        {"set statement max_statement_time=0.001 for update 用户表 set 金额=(select count(*) from "
         "information_schema.collations a, information_schema.collations b, information_schema.collations c)",
         "数据库在限定的时间内没有完成，本次没有保存，请稍后再试。"},
    };
    // Streaming the SQL names the case that broke.
    for (const auto& [sql, text] : cases)
        EXPECT_EQ(told(sql), text) << sql;
}

TEST_F(ErrorText, UnexpectedDatabaseErrorsKeepTheServersTextForTheAdministrator) {
    // A missing table has no translation of its own, so the generic heading is followed by the
    // server's message.
    const std::string text = told("select * from 没有的表");
    EXPECT_TRUE(text.starts_with("数据库操作失败。\n")) << text;
    EXPECT_NE(text.find("doesn't exist"), std::string::npos) << text;
    EXPECT_EQ(text.find("[ma-"), std::string::npos) << text; // without the driver's prefix
}

TEST_F(ErrorText, TheDriversOwnTextsNeverReachTheUser) {
    const QString lost = "与数据库的连接已中断，请检查网络和数据库服务器后重试。";
    // None of the expected texts carries the driver's wording. Four disconnection forms (a broken
    // pipe, 08003, 08S01 with 2013, and HY000 with 2002) give the one lost-connection text. A
    // killed connection gets its own text, and unrecognised driver errors give the bare generic
    // heading.
    const std::tuple<const char*, const char*, int, QString> cases[] = {
        {"[ma-3.1.15][10.11.19-MariaDB]Write error: Broken pipe (32)", "HY000", 5014, lost},
        {"[ma-3.1.15]Connection not open", "08003", 0, lost},
        {"[ma-3.1.15][10.11.19-MariaDB]Lost connection to server during query", "08S01", 2013, lost},
        {"[ma-3.1.15]Can't connect to local server through socket '/x/mysqld.sock' (2)", "HY000", 2002, lost},
        {"[ma-3.1.15][10.11.19-MariaDB]Connection was killed", "70100", 1927,
         "数据库服务器终止了本次连接，请稍后重试。"},
        {"[ma-3.1.15]Invalid string or buffer length", "HY090", 0, "数据库操作失败。"},
        {"[ma-3.1.15]Commands out of sync; you can't run this command now", "HY000", 2014,
         "数据库操作失败。"},
    };
    for (const auto& [text, state, native, told] : cases)
        EXPECT_EQ(errorText(odbc::Error(text, state, native)), told) << text;
}

TEST_F(ErrorText, ConversionEncodingAndProgramErrors) {
    // Field conversions throw data::DataError, which errorText words with the field's name: 金额
    // refuses letters and 编号 refuses a fraction.
    data::Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select * from 用户表");
    ds.edit();
    try {
        ds.fieldByName("金额").setText("abc");
        // Reached only if setText took the text without throwing.
        FAIL() << "accepted abc";
    } catch (const data::DataError& e) {
        EXPECT_EQ(errorText(e), "“金额”必须是数字！");
    }
    try {
        ds.fieldByName("编号").setText("1.5");
        FAIL() << "accepted 1.5";
    } catch (const data::DataError& e) {
        EXPECT_EQ(errorText(e), "“编号”必须是整数！");
    }
    try {
        // An emoji has no GBK code, so the conversion throws EncodingError. Only the mention of
        // GBK is checked.
        utf8ToGbk("密码😀");
        FAIL() << "converted an emoji";
    } catch (const EncodingError& e) {
        EXPECT_TRUE(errorText(e).contains("GBK"));
    }
    // An invalid_argument's message is shown unchanged. A runtime_error gets the generic heading
    // and a line break before its message.
    EXPECT_EQ(errorText(std::invalid_argument("凭证号无效：x")), "凭证号无效：x");
    EXPECT_EQ(errorText(std::runtime_error("bad state")), "操作未能完成。\nbad state");
}

TEST_F(ErrorText, GuardShowsTheTranslatedText) {
    testing::testApplication();
    testing::ScriptedDialogs dialogs;
    dialogs.expectMessage("“zhang”已经存在，不能重复！");
    // guard returns false when the action threw, after showing the translated text, and true when
    // it ran through.
    EXPECT_FALSE(guard(nullptr, [&] { c.exec("insert into 用户表 (登录名) values ('zhang')"); }));
    EXPECT_TRUE(guard(nullptr, [] {}));
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(ErrorText, ALostConnectionIsToldOncePerOutage) {
    testing::testApplication();
    testing::ScriptedDialogs dialogs;
    const auto lose = [] {
        throw odbc::Error("[ma-3.1.15]Connection not open", "08003", 0);
    };
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    EXPECT_FALSE(guard(nullptr, lose));
    EXPECT_FALSE(guard(nullptr, lose)); // the same outage: not told again
    EXPECT_EQ(dialogs.shown().size(), 1u);

    // Opening a new connection ends the outage, so the same failure after it is told again.
    odbc::Connection reopened = db->connect(); // the server answers again
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    EXPECT_FALSE(guard(nullptr, lose)); // a new outage
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.pending(), 0u);
}

// Opening a window is an action of its own: a lost connection is told each time, and the window, with
// nothing to work on, closes; another error is told once and leaves it open.
TEST_F(ErrorText, AWindowCutOffAsItOpensSaysSoEachTimeAndCloses) {
    testing::testApplication();
    testing::ScriptedDialogs dialogs;
    const auto lose = [] {
        throw odbc::Error("[ma-3.1.15]Connection not open", "08003", 0);
    };
    for (int opening = 1; opening <= 2; ++opening) {
        QDialog window;
        window.show();
        dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
        guardWindowShow(window, lose);
        // Lets the close that guardWindowShow asked for take effect before the window's visibility
        // is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
    }
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    // guardOpening tells the lost connection even though this outage was already told, and returns
    // false.
    EXPECT_FALSE(guardOpening(nullptr, lose));

    QDialog window;
    window.show();
    dialogs.expectMessage("操作未能完成。\nbad state");
    guardWindowShow(window, [] { throw std::runtime_error("bad state"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(dialogs.pending(), 0u);
}

// Two failures in one outage, each in its own handler: a read or refresh is told once per outage, a
// write the user asked for always.
TEST_F(ErrorText, InAnOutageAWriteThatFailsIsAlwaysToldAndAReadOnce) {
    testing::testApplication();
    enum Kind { Read, Save, StoreAlone, Post, Delete };
    // boxes is how many lost-connection messages the two failures together must produce.
    struct Case {
        Kind first;
        Kind second;
        std::size_t boxes;
    };
    // Read then Read gives one box, and a read followed by any write gives two. Save then Read
    // gives one because the read falls in an outage already told.
    const Case cases[] = {{Read, Read, 1},   {Read, Save, 2}, {Read, StoreAlone, 2}, {Read, Post, 2},
                          {Read, Delete, 2}, {Save, Read, 1}, {Save, Save, 2}};
    for (const Case& c : cases) {
        const char* names[] = {"read", "save", "store alone", "post", "delete"};
        SCOPED_TRACE(std::string(names[c.first]) + " then " + names[c.second]);
        // Each case gets its own proxy in front of the server, so only this connection is cut when
        // the proxy goes.
        auto proxy = std::make_unique<odbc::testing::DroppingProxy>(db->server().port);
        auto attributes = db->server().attributes(db->name());
        // The server's PORT is removed before the proxy's is added, so the string carries one
        // PORT.
        std::erase_if(attributes, [](const auto& a) { return a.first == "PORT"; });
        attributes.emplace_back("PORT", std::to_string(proxy->port()));
        odbc::Connection connection(odbc::connectionString(attributes));
        data::Dataset users(connection);
        users.setUpdateTable("用户表", {"编号"});
        users.open("select * from 用户表");
        // The appended row is left unposted so Post has something to write.
        users.append();
        users.fieldByName("登录名").setText("li");
        // Destroying the proxy cuts the link only after the dataset has loaded its rows.
        proxy.reset(); // the server cannot be reached from here on

        const auto run = [&](Kind kind) {
            switch (kind) {
            case Read:
                connection.query("select count(*) from 用户表");
                break;
            case Save:
                // Save goes through the retry wrapper and StoreAlone through execAlone, so both
                // write paths meet the outage.
                odbc::withTransactionRetry(
                    connection, [&](int) { connection.exec("insert into 用户表 (登录名) values ('wang')"); });
                break;
            case StoreAlone:
                odbc::execAlone(connection, "insert into 用户表 (登录名) values ('wang')");
                break;
            case Post:
                users.post();
                break;
            case Delete:
                // The pending append is cancelled first so removeCurrentRow acts on an existing
                // row.
                users.cancel();
                data::removeCurrentRow(users);
                break;
            }
        };
        testing::ScriptedDialogs dialogs;
        for (std::size_t box = 0; box < c.boxes; ++box)
            dialogs.expectMessage(lostConnectionText());
        // Each failure runs under its own guard, as two separate user actions would.
        EXPECT_FALSE(guard(nullptr, [&] { run(c.first); }));
        EXPECT_FALSE(guard(nullptr, [&] { run(c.second); }));
        EXPECT_EQ(dialogs.shown().size(), c.boxes);
        EXPECT_EQ(dialogs.pending(), 0u);
    }
}

} // namespace
} // namespace zv::forms
