// The settlement clerk's tests: the program logged in as the clerk 王结算 on a terminal of his own,
// with the invoicing controls registered, and weighed inbound vouchers to work on.
#pragma once

#include "HestovaEnvironment.h"
#include "SettledVoucherPanel.h"
#include "SettledVoucherWindow.h"
#include "TDM.h"
#include "TfmMain.h"
#include "WhileTheBoxIsOpen.h"
#include "WorkflowWindows.h"
#include "com/creation.h"
#include "forms/testing/scripted_dialogs.h"
#include "ipc/testing/private_namespace.h"
#include "testing/wait_scale.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>

namespace hestova::testing {

class ClerkTest : public ::testing::Test {
protected:
    static constexpr const char* kMac = "00:1A:2B:3C:4D:5E";

    // Registers the control libraries in a registry of the test and starts the program; the
    // simulators of the test answer in a namespace of its own.
    static void startProgram(const char* tag, std::initializer_list<const char*> libraries) {
        registry = new QTemporaryDir;
        ipcNamespace = new zv::testing::PrivateNamespace(tag);
        ::setenv("ZV_COM_REGISTRY", (registry->path() + "/classes.reg").toUtf8().constData(), 1);
        ::setenv("ZV_COM_SYSTEM_REGISTRY", (registry->path() + "/none.reg").toUtf8().constData(), 1);
        ::setenv("QUILLARY_POLL_COUNT", "40", 1);
        ::setenv("QUILLARY_POLL_SLEEP_MS", "5", 1);
        for (const char* library : libraries)
            ASSERT_EQ(zv::com::registerServer(library), zv::com::S_OK) << library;

        registerWorkflowWindows();
        environment = new HestovaEnvironment;
        HestovaEnvironment& env = *environment;
        env.addUser("jie", "王结算", "pw", {"401:结算员"});
        env.admin.exec("update 角色权限表 set 权限='1' where 模块名='RKJS' and 角色名='401' and "
                       "控制编码 in ('read','edit')");
        env.admin.exec("insert into 终端表(MAC,描述) values (?,'结算台')", {kMac});
        EXPECT_TRUE(env.login("jie", "pw"));
        env.main->TerminalMac = kMac;
    }
    static void TearDownTestSuite() {
        delete environment;
        environment = nullptr;
        delete registry;
        registry = nullptr;
        delete ipcNamespace;
        ipcNamespace = nullptr;
    }

    ClerkTest() : env(*environment) {
        clearVouchers();
        env.admin.exec("update sysvexo set content='' where code=1102");
        env.writeIni("登录", "分厂", "一分厂");
        env.main->Branch = "一分厂";
        env.main->LoginName = "jie";
        env.main->PriceMode = "实际单价";
    }

    // No voucher, print or invoice mark left.
    void clearVouchers() {
        for (const char* table : {"foodin", "foodin_key", "foodin_verify", "foodin_issuing"})
            env.admin.exec(std::string("delete from ") + table);
    }

    // A weighed voucher: net 20,345 kg at 1183 元/t, payable 24068.14, at flow state 3 with its seal
    // row; `columns` set more.
    void weighed(int number, const std::map<std::string, zv::odbc::Value>& columns = {},
                 const char* branch = "一分厂") {
        env.admin.exec(
            "insert into "
            "foodin(分厂,凭证号,流程号,姓名,身份证,地址,收购性质,原粮品名,实际单价,等级,水分,杂质,"
            "容重,车马标志,车牌号,标准水分,扣量标准,水分扣价,标准单价,卸车费标准,毛重,皮重,掺杂扣重,"
            "水扣量,卸车费,flag1,凭证录入时间,皮重时间) values "
            "(?,?,3,'张三','370102199001011234','东山县河口乡','议价',"
            "'玉米',1183,'二等',16.5,1.0,700,'大货车','鲁A12345',14,1.2,0.5,1220,2,30345,10000,0,610,"
            "40.69,0,now(),now())",
            {branch, number});
        env.admin.exec("insert into foodin_key(分厂,凭证号) values (?,?)", {branch, number});
        for (const auto& [column, value] : columns)
            env.admin.exec("update foodin set " + column + "=? where 分厂=? and 凭证号=?",
                           {value, branch, number});
    }

    // The column of the session branch's voucher (of the table).
    std::string stored(const std::string& column, int number, const char* table = "foodin") {
        return env.admin.queryText(
            "select " + column + " from " + table + " where 分厂='一分厂' and 凭证号=?", {number});
    }

    // The window's own search takes its branch as written, as the window shows the voucher `shown` of
    // the session branch: "所有" finds nothing (the voucher is no longer shown, the confirmation is
    // disabled), the name of a branch finds that branch's voucher `other`.
    void expectSearchOfTheNamedBranchOnly(workflows::SettledVoucherWindow& window, int shown,
                                          const char* otherBranch, int other) {
        EXPECT_EQ(window.field("edtPZH")->text(), QString::number(shown));
        window.edtCorp2->setCurrentText("所有");
        dialogs.expectMessage("提示：没有该凭证号或者该凭证号已经结算！");
        window.btnfind->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_FALSE(window.actConfirm->isEnabled());
        expectNoVoucherShown(window);

        window.edtCorp2->setCurrentText(otherBranch);
        dialogs.expectMessage(shownUnnamed(other));
        window.btnfind->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_TRUE(window.actConfirm->isEnabled());
        EXPECT_EQ(window.VoucherBranch, otherBranch);
        EXPECT_EQ(window.VoucherNo, QString::number(other));
        EXPECT_EQ(window.field("edtCorp")->text(), otherBranch);
    }

    // The box of the window's own search (and of a list's single hit) naming the voucher it shows when
    // the clerk did not name exactly that one; `asked` is how he searched.
    static QString shownUnnamed(const QString& asked, int found, const QString& number,
                                const QString& name = "张三") {
        return QString("%1找到%2张凭证，显示的是凭证%3（%4），请核对后再确认。")
            .arg(asked)
            .arg(found)
            .arg(number, name);
    }
    static QString shownUnnamed(int number) {
        return shownUnnamed("没有输入查询内容，", 1, QString::number(number));
    }

    // The clerk types the window's own search and sends it with Enter.
    static void search(workflows::SettledVoucherWindow& window, const char* condition, const char* value) {
        window.edtCondition->setCurrentText(condition);
        window.edtValue->setText(value);
        QTest::keyClick(window.edtValue, Qt::Key_Return);
    }

    // Waiting: 281 of 张三丰, 282 and 283 of 李四; 280 of 张三 is still at the scale. The window's own search
    // shows the first voucher it finds and enables 确认; one box names that voucher and how many were
    // found unless the clerk named exactly it: its number, or the whole name of the one voucher found.
    void expectSearchesTellWhichVoucherIsShown(
        const std::function<std::unique_ptr<workflows::SettledVoucherWindow>(int)>& open) {
        weighed(280, {{"流程号", 2}});
        weighed(281, {{"姓名", "张三丰"}});
        weighed(282, {{"姓名", "李四"}});
        weighed(283, {{"姓名", "李四"}});
        struct Case {
            const char* condition;
            const char* value;
            const char* shows; // "" any of those found
            const char* told;  // "" nothing; %1 the voucher shown, %2 its name
        };
        const Case cases[] = {
            {"姓名", "张三", "281", "按姓名“张三”找到1张凭证，显示的是凭证%1（%2），请核对后再确认。"},
            {"姓名", "李四", "", "按姓名“李四”找到2张凭证，显示的是凭证%1（%2），请核对后再确认。"},
            {"姓名", "", "", "没有输入查询内容，找到3张凭证，显示的是凭证%1（%2），请核对后再确认。"},
            {"凭证号", "  ", "", "没有输入查询内容，找到3张凭证，显示的是凭证%1（%2），请核对后再确认。"},
            {"姓名", " 张三丰 ", "281", ""},
            {"凭证号", "282", "282", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.condition) + ":" + c.value);
            const auto window = open(283);
            const std::size_t before = dialogs.shown().size();
            if (*c.told)
                dialogs.expectMessage(""); // any text: compared with the voucher shown below
            search(*window, c.condition, c.value);
            EXPECT_EQ(dialogs.pending(), 0u);
            EXPECT_TRUE(window->actConfirm->isEnabled());
            const QString shown = window->field("edtPZH")->text();
            EXPECT_EQ(window->VoucherNo, shown);
            if (*c.shows) {
                EXPECT_EQ(shown.toStdString(), c.shows);
            }
            QStringList told;
            for (std::size_t i = before; i < dialogs.shown().size(); ++i)
                told << dialogs.shown()[i].text;
            EXPECT_EQ(
                told.join('|').toStdString(),
                (*c.told ? QString(c.told).arg(shown, window->field("edtXM")->text()) : "").toStdString());
        }
    }

    // Nothing of a voucher is left in the window for 确认 or 查看凭证 to act on.
    static void expectNoVoucherShown(workflows::SettledVoucherWindow& window) {
        EXPECT_EQ(window.VoucherNo, "");
        EXPECT_EQ(window.VoucherBranch, "");
        for (const char* control : {"edtCorp", "edtPZH", "edtXM", "edtSFZ", "edtSFK"})
            EXPECT_EQ(window.field(control)->text(), "") << control;
        EXPECT_EQ(window.panel->cxMemo->toPlainText(), "");
        EXPECT_EQ(window.panel->memoZJchar->toPlainText(), "");
    }

    // The server ends the program's connection; returns once it is gone.
    void killProgramConnection(const std::string& program) {
        env.admin.exec("kill connection " + program);
        while (env.admin.queryText("select count(*) from information_schema.processlist where id=?",
                                   {zv::odbc::Value(program)}) != "0")
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Waits until the query gives "1" (at most a minute, stretched); true then.
    bool becomes(const std::string& query) {
        const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(60));
        while (env.admin.queryText(query) != "1") {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The server drops the program's connection while the clerk checks the invoice number, and with
    // it the voucher's lock, which another terminal takes: the confirmation stops before anything is
    // invoiced. Once the other terminal lets go, the voucher is settled with one invoice.
    void expectLockLostWhileTheNumberIsChecked(workflows::SettledVoucherWindow& window, int number,
                                               const QString& work,
                                               const std::function<std::size_t()>& invoicesIssued) {
        const QString checkNumber = "请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。";
        const std::string program = DM->ado.queryText("select connection_id()");
        const std::string lockName = "settle/一分厂/" + std::to_string(number);
        bool otherTerminalLocked = false;
        WhileTheBoxIsOpen dropping(checkNumber, [&] {
            killProgramConnection(program);
            otherTerminalLocked =
                env.admin.queryText("select get_lock(concat(database(),'/',?),10)", {lockName}) == "1";
        });
        dialogs.expectMessage(checkNumber, zv::forms::IDYES)
            .expectMessage("与数据库的连接中断了，本次" + work + "已经停止，没有打印，也没有开票，请重新" +
                           work + "。");
        window.btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_TRUE(otherTerminalLocked);
        EXPECT_EQ(invoicesIssued(), 0u);
        EXPECT_EQ(
            stored("concat(流程号,'/',开票状态,'/',coalesce(结算员,''),'/',coalesce(发票号,''))", number),
            "3/0//");
        EXPECT_EQ(stored("count(*)", number, "foodin_verify"), "0");

        dialogs.expectMessage(shownUnnamed(number)).expectMessage("该凭证正在其他终端结算，请稍后再试！");
        window.btnfind->click();
        window.btnConfirm->click();
        env.admin.queryText("select release_lock(concat(database(),'/',?))", {lockName});
        dialogs.expectMessage(shownUnnamed(number));
        window.btnfind->click();
        dialogs.expectMessage(checkNumber, zv::forms::IDYES);
        window.btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(invoicesIssued(), 1u);
        EXPECT_EQ(stored("concat(流程号,'/',发票号)", number), "4/00001234");
    }

    static inline QTemporaryDir* registry = nullptr;
    static inline zv::testing::PrivateNamespace* ipcNamespace = nullptr;
    static inline HestovaEnvironment* environment = nullptr;
    HestovaEnvironment& env;
    zv::forms::testing::ScriptedDialogs dialogs;
};

} // namespace hestova::testing
