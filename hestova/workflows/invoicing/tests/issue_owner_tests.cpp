// An invoice whose print outlasts the program's session, or its record, or the program: the program
// still owns its mark while it lives, its record never overwrites an invoice another terminal recorded
// meanwhile, and a program started again takes over what its killed run left at once.
#include "ClerkTest.h"
#include "IssueLease.h"
#include "TfmRKFP2.h"
#include "TfmWait.h"
#include "UnresolvedSaves.h"
#include "taxsim/SimulatorThread.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <utility>

namespace {

using hestova::OpenedFromList;
using hestova::VoucherKey;

class LivePrint : public hestova::testing::ClerkTest {
protected:
    static void SetUpTestSuite() {
        startProgram("invoice-owner", {QUILLARY_LIBRARY});
        // The control waits for the tax software while the test works in the middle of the print.
        ::setenv("QUILLARY_POLL_COUNT", "3000", 1);
        hestova::invoice::leaseTimes().renewal = std::chrono::milliseconds(20);
    }
};

// The program's session ends while the tax software prints voucher 3's invoice 00000101. The program
// lives and renews its mark's lease on a connection of its own. Another terminal took the mark for left
// meanwhile: its clerk answered 否 and invoiced 00000201. The voucher keeps 00000201; the late 00000101
// is kept in the print log under a type of its own, and the clerk is told both and which one to void.
TEST_F(LivePrint, LateRecordKeepsTheInvoiceAnotherTerminalRecorded) {
    env.writeIni("登录", "开发票", "1");
    weighed(3);
    const std::string program = DM->ado.queryText("select connection_id()");
    bool renewed = false;
    taxsim::Options options;
    options.firstNumber = "101";
    options.log = [&](const std::string& line) {
        if (line.rfind("printed invoice", 0) != 0)
            return;
        killProgramConnection(program);
        env.admin.exec("update foodin_issuing set 租约='2000-01-01' where 凭证号=3");
        renewed = becomes("select count(*) from foodin_issuing where 凭证号=3 and 租约>'2000-01-01'");
        // The other terminal: the mark taken back, its own invoice recorded with the settlement.
        env.admin.exec("delete from foodin_verify where 凭证号=3");
        env.admin.exec("delete from foodin_issuing where 凭证号=3");
        env.admin.exec("update foodin set 流程号=4,结算员='李结算',发票号='00000201',发票代码='3200174130',"
                       "开票状态=2 where 凭证号=3");
        env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                       "('一分厂','11:22:33:44:55:66',3,'结算2','00000201,3200174130','李结算',now())");
    };
    taxsim::SimulatorThread tax(options);
    hestova::workflows::TfmRKFP2 window(env.main.get(), VoucherKey{"一分厂", 3}, OpenedFromList);
    window.show();
    dialogs
        .expectMessage("请检查当前票号是：00000101，代码是：3200174130 么？如果是，请继续。",
                       zv::forms::IDYES)
        .expectMessage(
            "发票00000101（代码3200174130）已经打印，但是没有存入凭证3：开具期间凭证3已经存入了发票"
            "00000201（代码3200174130）。这张发票已经记入打印记录（重复开票），请作废发票00000101"
            "（代码3200174130），凭证3保留发票00000201（代码3200174130）。");
    window.btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(renewed);
    EXPECT_EQ(tax.simulator().issued().size(), 1u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号,'/',结算员)", 3), "4/2/00000201/李结算");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串) order by 打印字符串)", 3, "foodin_verify"),
              "重复开票/00000101,3200174130,结算2/00000201,3200174130");
    EXPECT_EQ(stored("count(*)", 3, "foodin_issuing"), "0");
    EXPECT_TRUE(hestova::UnresolvedSaves::ofProgram().of("发票/foodin").empty());
}

// The mirror case: another terminal took the mark for left and its clerk answered 是 while this
// program's print then failed. The number the voucher records never came out: the clerk is told.
TEST_F(LivePrint, FailedPrintOfAnInvoiceAnotherTerminalRecordedIsTold) {
    env.writeIni("登录", "开发票", "1");
    weighed(4);
    taxsim::Options options;
    options.firstNumber = "301";
    options.behaviour.failCode = 5;
    options.log = [&](const std::string& line) {
        if (line.rfind("command", 0) != 0)
            return;
        env.admin.exec("update foodin_verify set 类型='结算2' where 凭证号=4");
        env.admin.exec("delete from foodin_issuing where 凭证号=4");
        env.admin.exec("update foodin set 流程号=4,结算员='李结算',发票号='00000301',发票代码='3200174130',"
                       "开票状态=2 where 凭证号=4");
    };
    taxsim::SimulatorThread tax(options);
    hestova::workflows::TfmRKFP2 window(env.main.get(), VoucherKey{"一分厂", 4}, OpenedFromList);
    window.show();
    dialogs
        .expectMessage("请检查当前票号是：00000301，代码是：3200174130 么？如果是，请继续。",
                       zv::forms::IDYES)
        .expectMessage("") // the tax software's failure
        .expectMessage(
            "开票没有成功，但其他终端已经把发票00000301（代码3200174130）存入凭证4：这张发票并没有开出，"
            "请查看开票软件后处理。");
    window.btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(tax.simulator().issued().empty());
    EXPECT_EQ(stored("concat(流程号,'/',发票号)", 4), "4/00000301");
}

// The record of an invoice that came out fails, whether this program printed it or took over a mark
// another terminal's program left and the clerk said it came out: by an error of its own (a trigger
// refuses it), or before it ran, the file of kept steps found damaged during the print. The mark stays
// this program's while it lives, its lease renewed, and the window's next search or press records it; no
// other terminal is ever asked about it.
TEST_F(LivePrint, AnInvoiceOutWhoseRecordFailedStaysThisProgramsUntilRecorded) {
    env.writeIni("登录", "开发票", "1");
    struct RefusedRecord {
        zv::odbc::Connection& admin;
        explicit RefusedRecord(zv::odbc::Connection& admin) : admin(admin) {
            admin.exec("create trigger refuse_record before update on foodin for each row "
                       "if not (new.发票号 <=> old.发票号) then "
                       "signal sqlstate '45000' set message_text='record refused'; end if");
        }
        ~RefusedRecord() { admin.exec("drop trigger if exists refuse_record"); }
    };
    const auto leftByAnotherTerminal = [&] {
        env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                       "('一分厂','11:22:33:44:55:66',5,'开票中','00000401,3200174130','李结算',"
                       "now() - interval 1 hour)");
        env.admin.exec(
            "insert into foodin_issuing(分厂,凭证号,类型,打印字符串,MAC,程序,原发票号,原发票代码,"
            "原开票状态,租约) values ('一分厂',5,'开票中','00000401,3200174130','11:22:33:44:55:66',"
            "'another-program','','',0,now() - interval 5 minute)");
    };
    const auto damageTheFile = [](const std::string& line) {
        if (line.rfind("printed invoice", 0) != 0)
            return;
        QFile file(hestova::UnresolvedSaves::ofProgram().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"saves\": [");
    };
    const struct {
        const char* name;
        std::function<void()> before;
        const char* answered; // 是
        const char* issued;
        bool refused = true; // by the trigger, else the file found damaged
    } cases[] = {
        {"printed here",
         {},
         "请检查当前票号是：00000401，代码是：3200174130 么？如果是，请继续。",
         "发票00000401（代码3200174130）已经打印"},
        {"a left mark taken over", leftByAnotherTerminal, "", "发票00000401（代码3200174130）已经开出"},
        {"the file found damaged",
         {},
         "请检查当前票号是：00000401，代码是：3200174130 么？如果是，请继续。",
         "发票00000401（代码3200174130）已经打印",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearVouchers();
        weighed(5);
        if (c.before)
            c.before();
        taxsim::Options options;
        options.firstNumber = "401";
        if (!c.refused)
            options.log = damageTheFile;
        taxsim::SimulatorThread tax(options);
        hestova::workflows::TfmRKFP2 window(env.main.get(), VoucherKey{"一分厂", 5}, OpenedFromList);
        window.show();
        {
            std::optional<RefusedRecord> refused;
            if (c.refused)
                refused.emplace(env.admin);
            dialogs.expectMessage(c.answered, zv::forms::IDYES).expectMessage("");
            window.btnConfirm->click();
            EXPECT_EQ(dialogs.pending(), 0u);
            EXPECT_TRUE(
                dialogs.shown().back().text.startsWith(QString(c.issued) + "，但存入凭证时出错，还没有存入"))
                << dialogs.shown().back().text.toStdString();
            EXPECT_EQ(stored("concat(流程号,'/',开票状态)", 5), "3/0");
            EXPECT_EQ(stored("程序", 5, "foodin_issuing"), hestova::invoice::programId());

            // Past the time a lease lapses without renewal: still renewed.
            env.admin.exec("update foodin_issuing set 租约=now() - interval 1 hour where 凭证号=5");
            EXPECT_TRUE(becomes("select count(*) from foodin_issuing where 凭证号=5 and 租约>now() - "
                                "interval 1 minute"));
        }
        window.edtValue->setText("5");
        dialogs.expectMessage(
            "上次开票或结算时与数据库的连接中断，程序刚才核对并完成了那一步：发票00000401（代"
            "码3200174130）已经存入凭证5。\n提示：没有该凭证号或者该凭证号已经结算！");
        window.btnfind->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号)", 5), "4/2/00000401");
        EXPECT_EQ(stored("count(*)", 5, "foodin_issuing"), "0");
        EXPECT_EQ(tax.simulator().issued().size(), c.before ? 0u : 1u);
    }
}

// The program of this terminal is killed during the print of voucher 6's invoice 00000501 and started
// again at once: it takes over what its killed run left without waiting for the lease. Its tax software
// now answers 00000502, whether the print came out or the program was killed before its print reached
// the software, which then printed 00000501 for an invoice made outside the program. That number proves
// nothing: the clerk is asked, with the software's answer and whom the invoice is made out to and for
// how much; 是 records 00000501, 否 records nothing (the next print is offered with 00000502, declined).
TEST_F(LivePrint, AProgramKilledDuringThePrintLeavesTheInvoiceToTheClerkAtItsRestart) {
    const struct {
        const char* name;
        bool printed; // the killed run's print came out
        int answer;
    } cases[] = {
        {"printed, 是", true, zv::forms::IDYES},
        {"killed before the print, 否", false, zv::forms::IDNO},
        {"killed before the print, 是", false, zv::forms::IDYES},
    };
    env.writeIni("登录", "开发票", "1"); // the printed invoice
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearVouchers();
        weighed(6);
        QProcess killed;
        std::atomic<qint64> pid{0};
        const auto kill = [&] {
            pid.wait(0);
            ::kill(static_cast<pid_t>(pid.load()), SIGKILL);
            siginfo_t dead{};
            ::waitid(P_PID, static_cast<id_t>(pid.load()), &dead, WEXITED | WNOWAIT); // left for QProcess
        };
        taxsim::Options options;
        options.firstNumber = "501";
        options.behaviour.silent = !c.printed;
        options.log = [&](const std::string& line) {
            if (line.rfind("printed invoice", 0) == 0)
                kill();
        };
        std::optional<taxsim::SimulatorThread> tax(std::in_place, options);
        killed.start(INVOICE_PRINT_RUNNER, {"6", kMac});
        ASSERT_TRUE(killed.waitForStarted());
        pid = killed.processId();
        pid.notify_all();
        if (!c.printed) {
            ASSERT_TRUE(becomes("select count(*) from foodin_verify where 凭证号=6 and 类型='开票中'"));
            kill();
        }
        ASSERT_TRUE(killed.waitForFinished(zv::scaledWait(120000)));
        ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardError().toStdString();
        ASSERT_EQ(stored("count(*)", 6, "foodin_issuing"), "1");
        // The server has ended the killed program's sessions, and with them its hold on the voucher.
        ASSERT_TRUE(becomes("select is_free_lock(concat(database(),'/settle/一分厂/6'))"));
        if (!c.printed) {
            // The software started again, past the invoice made outside the program.
            tax.reset();
            options.firstNumber = "502";
            options.behaviour.silent = false;
            options.log = {};
            tax.emplace(options);
        }

        const auto restarted = std::chrono::steady_clock::now();
        hestova::workflows::TfmRKFP2 window(env.main.get(), VoucherKey{"一分厂", 6}, OpenedFromList);
        window.show();
        dialogs.expectMessage("", c.answer);
        if (c.answer == zv::forms::IDNO)
            dialogs.expectMessage("请检查当前票号是：00000502，代码是：3200174130 么？如果是，请继续。",
                                  zv::forms::IDNO);
        window.btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - restarted, hestova::invoice::leaseTimes().lapse);
        ASSERT_FALSE(dialogs.shown().empty());
        const QString question = dialogs.shown().front().text;
        EXPECT_TRUE(
            question.startsWith("凭证6的发票00000501（代码3200174130）开具时程序中断了，没有存入凭证（"))
            << question.toStdString();
        EXPECT_TRUE(question.endsWith(
            "；设置开票标记的程序已经退出）。\n本终端的开票软件答复：当前票号是00000502（代码3200174130），已"
            "经越过"
            "这张发票的号码；这只说明这个号码已经开出，不能说明开给了哪张凭证（也可能是在本程序以外开具的发票"
            "）"
            "。请查看本终端的开票软件和打印出的发票：这张开给张三、金额24068.14元的发票开出来了吗？\n“是”：把"
            "发票00000501（代码3200174130）存入凭证6；“否”：撤销这次开票，再为该凭证开票；“取消”：暂不处理"
            "。"))
            << question.toStdString();
        EXPECT_EQ(tax->simulator().issued().size(), c.printed ? 1u : 0u);
        if (c.answer == zv::forms::IDYES) {
            EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号,'/',结算员)", 6), "4/2/00000501/王结算");
            EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 6, "foodin_verify"),
                      "结算2/00000501,3200174130");
        } else {
            EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 6), "3/0/");
            EXPECT_EQ(stored("count(*)", 6, "foodin_verify"), "0");
        }
        EXPECT_EQ(stored("count(*)", 6, "foodin_issuing"), "0");
    }
}

// The tax software (TaxCom.exe) hangs on the print of voucher 7's invoice 00000101 and this terminal's
// program is killed meanwhile. Another terminal's clerk, told that the request may still wait there and
// that 否 then leaves a second paper invoice to void, answers 否; that terminal invoices 00000201. The tax
// software goes on and prints 00000101. The program started again asks its clerk at a press once its
// software holds the request no more; 是 keeps 00000101 apart (重复开票), told to void it, the voucher
// keeps 00000201, and nothing is asked again.
TEST_F(LivePrint, AKilledProgramsPrintThatCameOutAfterAnotherTerminalsNoIsKeptApart) {
    env.writeIni("登录", "开发票", "1");
    weighed(7);
    QTemporaryDir invoices;
    QProcess taxCom;
    QByteArray taxComSaid;
    const auto taxComSays = [&](const char* line) {
        while (!taxComSaid.contains(line)) {
            if (!taxCom.waitForReadyRead(zv::scaledWait(120000)))
                return false;
            taxComSaid += taxCom.readAllStandardOutput();
        }
        return true;
    };
    const auto eventually = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(60));
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    taxCom.start(TAXCOM, {"--out", invoices.path(), "--number", "101"});
    ASSERT_TRUE(taxComSays("ready")) << taxCom.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(taxCom.processId()), SIGSTOP), 0);

    // This terminal's program prints, its control waiting for as long as it takes, and is killed once
    // the request waits in the software's block.
    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLARY_POLL_COUNT", "1000000000");
    killed.setProcessEnvironment(environment);
    killed.start(INVOICE_PRINT_RUNNER, {"7", kMac, env.programFolder()});
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(eventually([] { return fmWait->PrintedInvoiceSoftware().requestMayWait; }));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(zv::scaledWait(120000)));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardError().toStdString();
    ASSERT_TRUE(becomes("select is_free_lock(concat(database(),'/settle/一分厂/7'))"));

    // The other terminal: 否, its own print of 00000201 declined here and recorded as its software would.
    const char* const otherTerminal = "11:22:33:44:55:66";
    env.main->TerminalMac = otherTerminal;
    {
        hestova::workflows::TfmRKFP2 window(env.main.get(), VoucherKey{"一分厂", 7}, OpenedFromList);
        window.show();
        dialogs.expectMessage("", zv::forms::IDNO)
            .expectMessage("请检查当前票号是：00000101，代码是：3200174130 么？如果是，请继续。",
                           zv::forms::IDNO);
        window.btnConfirm->click();
    }
    env.main->TerminalMac = kMac;
    ASSERT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(dialogs.shown().front().text.contains(
        "仍在等待的话，它稍后可能打印出来，该凭证就重复开票了，多出一张纸质发票，必须作废；"))
        << dialogs.shown().front().text.toStdString();
    ASSERT_EQ(stored("count(*)", 7, "foodin_verify"), "0");
    env.admin.exec("update foodin set 流程号=4,结算员='李结算',发票号='00000201',发票代码='3200174130',"
                   "开票状态=2 where 凭证号=7");
    env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                   "('一分厂',?,7,'结算2','00000201,3200174130','李结算',now())",
                   {otherTerminal});

    // This terminal's program, started again: while its software still holds the request, nothing is
    // asked; once it has printed, the clerk is asked, leaves it open (取消, the press stops), is asked
    // again and answers 是; the next press asks nothing.
    hestova::workflows::TfmRKFP2 window(env.main.get(), VoucherKey{"一分厂", 7}, OpenedFromList);
    window.show();
    const QString notWaiting = "提示：没有该凭证号或者该凭证号已经结算！";
    dialogs.expectMessage(notWaiting);
    window.btnConfirm->click();
    ASSERT_EQ(dialogs.pending(), 0u);

    ASSERT_EQ(::kill(static_cast<pid_t>(taxCom.processId()), SIGCONT), 0);
    ASSERT_TRUE(taxComSays("printed invoice 3200174130 00000101"));
    ASSERT_TRUE(eventually([] { return !fmWait->PrintedInvoiceSoftware().requestMayWait; }));
    // A clerk without the settlement right is not the one to answer.
    const QString clerk = std::exchange(env.main->LoginName, "无结算权限");
    dialogs.expectMessage(
        "凭证7的发票请求是否开出还没有核对，请由有结算权限的操作员在结算或开票窗口中处理。");
    window.btnConfirm->click();
    env.main->LoginName = clerk;
    ASSERT_EQ(dialogs.pending(), 0u);
    dialogs.expectMessage("", zv::forms::IDCANCEL)
        .expectMessage(
            "发票00000101（代码3200174130）是否开出还没有核对，本次没有继续。请查看本终端的开票软件和"
            "打印出的发票后再试，程序会再次询问。");
    window.btnConfirm->click();
    ASSERT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("count(*)", 7, "foodin_verify"), "1");
    const std::size_t before = dialogs.shown().size();
    dialogs.expectMessage("", zv::forms::IDYES)
        .expectMessage(
            "发票00000101（代码3200174130）已经开出，但是没有存入凭证7：开具期间凭证7已经存入了发票"
            "00000201（代码3200174130）。这张发票已经记入打印记录（重复开票），请作废发票00000101"
            "（代码3200174130），凭证7保留发票00000201（代码3200174130）。")
        .expectMessage(notWaiting);
    window.btnConfirm->click();
    dialogs.expectMessage(notWaiting);
    window.btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    ASSERT_GT(dialogs.shown().size(), before);
    const QString question = dialogs.shown()[before].text;
    EXPECT_TRUE(question.startsWith("凭证7的发票00000101（代码3200174130）开具时本终端的程序中断了，没有存入"
                                    "凭证（王结算，终端00:1A:2B:3C:4D:5E，"))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith(
        "开始），之后这次开票被撤销了，凭证7已经存入了发票00000201（代码3200174130）。这张发票的请求当时已经"
        "发给开票软件，可能已经打印出来。\n本终端的开票软件答复：当前票号是00000102（代码3200174130），已经"
        "越过这张发票的号码；这只说明这个号码已经开出，不能说明开给了哪张凭证（也可能是在本程序以外开具的发票"
        "）。请查看本终端的开票软件和打印出的发票：这张开给张三、金额24068."
        "14元的发票开出来了吗？\n“是”：把发票"
        "00000101（代码3200174130）记入凭证7的打印记录（重复开票），不存入凭证7，这张发票必须作废；“否”：不作"
        "记"
        "录；“取消”：暂不处理。"))
        << question.toStdString();
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号,'/',结算员)", 7), "4/2/00000201/李结算");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串) order by 打印字符串)", 7, "foodin_verify"),
              "重复开票/00000101,3200174130,结算2/00000201,3200174130");
    EXPECT_EQ(stored("count(*)", 7, "foodin_issuing"), "0");
    EXPECT_EQ(taxComSaid.count("printed invoice"), 1);
    taxCom.terminate();
    EXPECT_TRUE(taxCom.waitForFinished(zv::scaledWait(120000)));
}

} // namespace
