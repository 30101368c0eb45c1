/*
 * Tests the SMS settings: the number splitting and port parsing helpers, and the TfmMsgSet window.
 * On showing, the window makes sure the sysvexo rows 4001 and 4002 exist. On save it writes the
 * port to the ini file and the two number boxes to those rows, and its test button sends a message
 * to each number through a simulated modem. The fixture adds an administrator holding right 101
 * and a clerk holding only 402 for queries. The destructor resets the modem timeouts so that one
 * test's short timeouts do not reach the next.
 */
#include "HestovaEnvironment.h"
#include "SmsSending.h"
#include "TfmMsgSet.h"
#include "TfmWait.h"
#include "devices/sms_modem.h"
#include "devices/testing/sms_simulator.h"
#include "forms/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using zv::testing::SentMessage;
using zv::testing::SmsSimulator;

// Pieces are split at ';', trimmed and dropped when empty, and at most ten are kept; exactly ten
// is not truncated, while twelve keeps the first ten and sets truncated.
TEST(MobileNumbers, SplitTrimsAndSkipsEmptyPieces) {
    struct Case {
        const char* text;
        QStringList numbers;
        bool truncated;
    };
    const Case cases[] = {
        {"139;  138;", {"139", "138"}, false},
        {";139;138", {"139", "138"}, false},
        {" 139 ", {"139"}, false},
        {";; ;", {}, false},
        {"", {}, false},
        {"1;2;3;4;5;6;7;8;9;10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, false},
        {"1;2;3;4;5;6;7;8;9;10;11;12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, true},
    };
    for (const Case& c : cases) {
        const hestova::MobileNumbers split = hestova::splitMobileNumbers(c.text);
        EXPECT_EQ(split.numbers, c.numbers) << c.text;
        EXPECT_EQ(split.truncated, c.truncated) << c.text;
    }
    // The port text is trimmed before it is parsed; "COM3" is no integer and gives 8, the same
    // port the window shows when the rows were just created.
    EXPECT_EQ(hestova::smsPort(" 3 "), 3);
    EXPECT_EQ(hestova::smsPort("COM3"), 8);
}

class MsgSet : public ::testing::Test {
protected:
    MsgSet() {
        env.addUser("admin", "管理员甲", "pw", {"101"});
        env.addUser("clerk", "文员", "pw", {"402:查询"});
    }
    ~MsgSet() override { zv::sms::setModemTimeouts({}); }

    // The login happens before the window is built, because btnSave's enabled state depends on the
    // logged-in user's rights.
    std::unique_ptr<TfmMsgSet> open(const char* user = "admin") {
        EXPECT_TRUE(env.login(user, "pw"));
        auto w = std::make_unique<TfmMsgSet>();
        w->show();
        return w;
    }
    // Every row for the code is returned, so duplicate rows show up as more than one entry.
    std::vector<std::string> rows(int code) {
        std::vector<std::string> contents;
        for (const auto& row :
             env.admin.query("select content from sysvexo where code=?", {std::int64_t{code}}).rows)
            contents.push_back(row.at(0).toText());
        return contents;
    }

    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
};

// Rows are created only when missing, with the content "xx"; a stored content is never
// overwritten.
TEST_F(MsgSet, OpeningAddsOnlyMissingRows) {
    // Both missing: both created with "xx".
    env.admin.exec("delete from sysvexo where code in (4001,4002)");
    auto w = open();
    EXPECT_EQ(rows(4001), std::vector<std::string>{"xx"});
    EXPECT_EQ(rows(4002), std::vector<std::string>{"xx"});
    EXPECT_EQ(w->edtMob1->text(), "xx");
    EXPECT_EQ(w->edtMsgPort->currentText(), "8");
    EXPECT_TRUE(w->btnSave->isEnabled());
    w.reset();

    // One there: the other is added, the stored one kept.
    env.admin.exec("update sysvexo set content='139;138' where code=4001");
    env.admin.exec("delete from sysvexo where code=4002");
    // The window is built directly because the user is still logged in from open().
    w = std::make_unique<TfmMsgSet>();
    w->show();
    EXPECT_EQ(rows(4001), std::vector<std::string>{"139;138"});
    EXPECT_EQ(rows(4002), std::vector<std::string>{"xx"});
    EXPECT_EQ(w->edtMob1->text(), "139;138");
    w.reset();

    // A database without the key that holds 4001 twice gets no further rows.
    env.admin.exec("alter table sysvexo drop primary key");
    env.admin.exec("insert into sysvexo(code,content) values(4001,'137')");
    w = std::make_unique<TfmMsgSet>();
    w->show();
    EXPECT_EQ(rows(4001).size(), 2u);
    EXPECT_EQ(rows(4002).size(), 1u);
}

// The contents are saved exactly as typed, without trimming, and a quote inside a number box
// survives. The more-than-ten warning is shown, but the save still goes ahead.
TEST_F(MsgSet, SavesPortAndNumbersAsTyped) {
    auto w = open();
    w->edtMsgPort->setEditText("3");
    w->edtMob1->setText("+8613900000001; 1;2;3;4;5;6;7;8;9;10");
    w->edtMob2->setText("137'01");
    dialogs.expectMessage("接收短信手机超过10个，短信只发给前10个手机。").expectMessage("保存成功！");
    w->btnSave->click();
    EXPECT_EQ(rows(4001), std::vector<std::string>{"+8613900000001; 1;2;3;4;5;6;7;8;9;10"});
    EXPECT_EQ(rows(4002), std::vector<std::string>{"137'01"});
    EXPECT_EQ(env.readIni("短信", "msgPort"), "3");

    // A port that is not a number is refused and nothing is saved.
    w->edtMsgPort->setEditText("COM3");
    w->edtMob2->setText("136");
    dialogs.expectMessage("“短信COM端口”必须是整数！");
    w->btnSave->click();
    EXPECT_EQ(rows(4002), std::vector<std::string>{"137'01"});

    // A receiving number the modem cannot dial is refused, naming the box.
    w->edtMsgPort->setEditText("3");
    // The three texts hold letters, a space inside a piece and a hyphen. The expected text is left
    // empty, and the shown message is then checked by how it starts and ends.
    for (const char* numbers : {"abc", "13900000001;139 0000;", "139-01"}) {
        w->edtMob1->setText(numbers);
        dialogs.expectMessage("");
        w->btnSave->click();
        EXPECT_TRUE(dialogs.shown().back().text.startsWith("“接收短信手机”中的“")) << numbers;
        EXPECT_TRUE(dialogs.shown().back().text.endsWith("”不是手机号码！")) << numbers;
    }
    EXPECT_EQ(rows(4001), std::vector<std::string>{"+8613900000001; 1;2;3;4;5;6;7;8;9;10"});
    EXPECT_EQ(rows(4002), std::vector<std::string>{"137'01"});
    // Zero pending means every scripted dialog was shown, so no save raised an extra message.
    EXPECT_EQ(dialogs.pending(), 0u);
}

// A user who holds only the query right cannot save.
TEST_F(MsgSet, UserBelowLevelTwoCannotSave) {
    auto w = open("clerk");
    EXPECT_FALSE(w->btnSave->isEnabled());
}

// The simulator on port 5 fails 13800000002, so only the first number reaches the outbox; the wait
// window ends hidden with its title reset.
TEST_F(MsgSet, TestMessageReportsEachNumber) {
    SmsSimulator modem(5, {"--fail", "13800000002"});
    auto w = open();
    w->edtMsgPort->setEditText("5");
    w->edtMob1->setText(" 13800000001; 13800000002;");
    dialogs.expectMessage("13800000001发送成功!").expectMessage("13800000002发送失败!");
    w->cxButton1->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(modem.outbox(), (std::vector<SentMessage>{{"13800000001", "Hello, 短信发送测试！"}}));
    EXPECT_FALSE(fmWait->isVisible());
    EXPECT_EQ(fmWait->windowTitle(), "请稍候。。。");
}

// The silent modem on the default port 8 never answers, and the 200 ms timeouts keep the test
// short. The connection failure is reported, yet each number is still tried and reported failed.
TEST_F(MsgSet, SilentModemStillTriesEveryNumber) {
    SmsSimulator modem(8, {"--silent"});
    zv::sms::setModemTimeouts(
        {std::chrono::milliseconds(200), std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
    auto w = open();
    w->edtMob1->setText("13800000001;13800000002");
    dialogs.expectMessage("连接失败!")
        .expectMessage("13800000001发送失败!")
        .expectMessage("13800000002发送失败!");
    w->cxButton1->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_FALSE(fmWait->isVisible());
}

} // namespace
