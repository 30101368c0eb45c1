// The settlement clerk's outputs with the connection dropped at each command after the tax software
// printed or issued the invoice, or at each command of the settlement whose voucher is printed: before
// the server gets it or after it answered, with the server reachable again at once or only later. The
// invoice is recorded with its own number and never printed twice; the settlement voucher is printed
// once the settlement is stored, also when the answer of its commit was lost.
#include "ClerkTest.h"
#include "TfmRKFP2.h"
#include "TfmRKJS2.h"
#include "UnresolvedSaves.h"
#include "forms/testing/dialogs_in_front.h"
#include "netinvoice/net_invoice_simulator_thread.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"
#include "taxsim/SimulatorThread.h"
#include "testing/wait_scale.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace workflows = hestova::workflows;
using hestova::OpenedFromList;
using hestova::UnresolvedSaves;
using hestova::VoucherKey;
using zv::forms::testing::RecordingDialogs;
using zv::odbc::testing::DroppingProxy;
using Drop = DroppingProxy::Drop;

class OutputLostAnswer : public hestova::testing::ClerkTest {
protected:
    static void SetUpTestSuite() {
        startProgram("output-lost", {QUILLARY_LIBRARY, NETINVOICE_LIBRARY});
        environment->printIntoPdfFolder();
        // A depot's own print table: a key of its own, nothing beyond the voucher's columns.
        environment->admin.exec("alter table foodin_verify drop column 编号, add column 行号 int not null "
                                "auto_increment, add primary key (行号)");
        // The program reaches the server through the proxy.
        proxy = new DroppingProxy(environment->database.server().port);
        environment->writeIni("登录", "server", "127.0.0.1");
        zv::odbc::writeUserDataSource("food", {{"PORT", std::to_string(proxy->port())}});
        ASSERT_TRUE(environment->login("jie", "pw"));
        environment->main->TerminalMac = kMac;
    }
    static void TearDownTestSuite() {
        delete proxy;
        proxy = nullptr;
        ClerkTest::TearDownTestSuite();
    }

    OutputLostAnswer() {
        env.clearPrinted();
        env.admin.exec("update sysvexo set content='0' where code=1101");
    }

    // One confirmation with the connection dropped at `command` counted from the output (atOutput) or
    // from the press, the server then out of reach while `serverStaysDown`. Returns what the clerk was
    // told.
    std::vector<QString> press(workflows::SettledVoucherWindow& window, int command, Drop when,
                               bool serverStaysDown, bool atOutput) {
        RecordingDialogs dialogs;
        // A print that fails while the server is out of reach is tried again once it is back.
        hestova::testing::WhileTheBoxIsOpen serverBack("结算已经保存，但是结算凭证没有打印出来",
                                                       [] { proxy->open(); });
        const auto arm = [&] {
            proxy->arm(command, when);
            if (serverStaysDown)
                proxy->shut();
        };
        if (atOutput)
            armOnOutput = arm;
        else
            arm();
        window.btnConfirm->click();
        armOnOutput = nullptr;
        proxy->disarm();
        proxy->open();
        return dialogs.texts;
    }

    // The clerk searches the voucher again and presses again, as the window asks, once the server can
    // be reached and has ended the session the drop left (until then that session holds the voucher's
    // settlement lock, as another terminal's would).
    static std::vector<QString> pressAgain(workflows::SettledVoucherWindow& window, int number) {
        awaitLockFree(lockOf(number));
        return searchAndPress(window, number);
    }

    static std::string lockOf(int number) { return "settle/一分厂/" + std::to_string(number); }

    // Waits until no session holds the voucher's settlement lock `lock` (at most a minute, stretched).
    static void awaitLockFree(const std::string& lock) {
        const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(60));
        while (environment->admin.queryText("select is_free_lock(concat(database(),'/',?))", {lock}) != "1" &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The clerk searches the voucher again and presses 确认 unless the search told something.
    static std::vector<QString> searchAndPress(workflows::SettledVoucherWindow& window, int number) {
        RecordingDialogs dialogs;
        window.edtValue->setText(QString::number(number));
        window.btnfind->click();
        // A search that finishes the earlier step tells what it did; the clerk presses 确认 otherwise.
        if (dialogs.texts.empty())
            window.btnConfirm->click();
        return dialogs.texts;
    }

    static std::string joined(const std::vector<QString>& texts) {
        return QStringList(texts.begin(), texts.end()).join(" | ").toStdString();
    }

    // Run by the tax software or the network invoicing service when it has put the invoice out.
    static void outputDone() {
        if (const auto arm = std::exchange(armOnOutput, nullptr))
            arm();
    }

    static inline DroppingProxy* proxy = nullptr;
    static inline std::function<void()> armOnOutput;
};

struct Route {
    const char* name;
    bool settlementWindow; // else the invoicing window
    bool printed;          // the printed invoice, else the electronic one
};

void PrintTo(const Route& route, std::ostream* out) {
    *out << route.name;
}

class InvoiceRoutes : public OutputLostAnswer, public ::testing::WithParamInterface<Route> {};

// Once the invoice is out, it is recorded with its own number whatever drops: at once, or when the
// clerk presses again once the server is back; the voucher gets no second invoice meanwhile and the
// clerk is never told that a stored invoice is not stored.
TEST_P(InvoiceRoutes, IssuedInvoiceIsRecordedOnceWithItsNumber) {
    const Route& route = GetParam();
    env.writeIni("登录", "开发票", route.printed ? "1" : "0");
    taxsim::Options taxOptions;
    taxOptions.firstNumber = "1000";
    taxOptions.log = [](const std::string& line) {
        if (line.rfind("printed invoice", 0) == 0)
            outputDone();
    };
    taxsim::SimulatorThread tax(taxOptions);
    zv::netinvoice::ServiceOptions serviceOptions;
    serviceOptions.firstNumber = "00002000";
    serviceOptions.log = [](const std::string& line) {
        if (line.rfind("INVOICE issued", 0) == 0)
            outputDone();
    };
    zv::netinvoice::SimulatorThread service(serviceOptions);
    const auto issued = [&]() -> std::size_t {
        if (route.printed)
            return tax.simulator().issued().size();
        const auto requests = service.service().requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& request) { return request.service == "INVOICE"; });
    };

    int number = 300;
    int commands = 0;
    for (const Drop when : {Drop::After, Drop::Before})
        for (const bool serverStaysDown : {false, true})
            for (int command = 1;; ++command) {
                ++number;
                SCOPED_TRACE(std::to_string(number) + (when == Drop::Before ? " before" : " after") +
                             " command " + std::to_string(command) +
                             (serverStaysDown ? ", server stays down" : ""));
                weighed(number);
                const std::size_t before = issued();
                std::unique_ptr<workflows::SettledVoucherWindow> window;
                if (route.settlementWindow)
                    window = std::make_unique<workflows::TfmRKJS2>(
                        env.main.get(), VoucherKey{"一分厂", number}, OpenedFromList);
                else
                    window = std::make_unique<workflows::TfmRKFP2>(
                        env.main.get(), VoucherKey{"一分厂", number}, OpenedFromList);
                window->show();
                const std::vector<QString> told = press(*window, command, when, serverStaysDown, true);
                ASSERT_EQ(issued(), before + 1) << joined(told);
                const auto recorded = [&] {
                    return stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", number);
                };
                const auto verifyRows = [&] {
                    return stored("group_concat(concat(类型,'/',打印字符串))", number, "foodin_verify");
                };
                if (!proxy->fired()) {
                    EXPECT_EQ(recorded().substr(0, 4), "4/2/") << joined(told);
                    commands = command - 1;
                    break;
                }
                if (recorded().substr(0, 4) == "4/2/") {
                    for (const QString& text : told)
                        EXPECT_FALSE(text.contains("没有存入")) << text.toStdString();
                }
                if (!UnresolvedSaves::ofProgram().of("发票/foodin").empty()) {
                    // Not found out: told so; the next press records it, or finds it recorded, and
                    // does nothing else.
                    ASSERT_FALSE(told.empty());
                    EXPECT_TRUE(told.back().contains("数据库恢复后")) << joined(told);
                    const std::vector<QString> again = pressAgain(*window, number);
                    ASSERT_FALSE(again.empty());
                    EXPECT_TRUE(again.back().contains("已经存入凭证" + QString::number(number)))
                        << joined(again);
                    EXPECT_TRUE(UnresolvedSaves::ofProgram().of("发票/foodin").empty());
                }
                EXPECT_EQ(issued(), before + 1);
                const std::string settled = recorded();
                EXPECT_EQ(settled.substr(0, 4), "4/2/");
                EXPECT_EQ(stored("count(*)", number, "foodin_verify"), "1") << verifyRows();
                EXPECT_NE(verifyRows().find(settled.substr(4) + ","), std::string::npos) << verifyRows();
                EXPECT_EQ(stored("结算员", number), "王结算");
                if (HasFailure())
                    return;
            }
    EXPECT_GT(commands, 3) << "the record passes through the proxy";
}

INSTANTIATE_TEST_SUITE_P(Routes, InvoiceRoutes,
                         ::testing::Values(Route{"SettlementPrinted", true, true},
                                           Route{"InvoicingElectronic", false, false}),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param.name);
                         });

// The answer of an invoice's record is lost while the server is away, and the program ends. Restarted
// on that voucher, the clerk searches another: the earlier invoice is recorded and told, the search
// runs, and 确认 invoices the voucher searched, not the one shown before.
TEST_F(OutputLostAnswer, AfterARestartConfirmActsOnTheSearchedVoucher) {
    env.writeIni("登录", "开发票", "1");
    taxsim::Options taxOptions;
    taxOptions.firstNumber = "101";
    taxOptions.log = [](const std::string& line) {
        if (line.rfind("printed invoice", 0) == 0)
            outputDone();
    };
    taxsim::SimulatorThread tax(taxOptions);
    weighed(503);
    weighed(504);
    {
        workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 504}, OpenedFromList);
        window.show();
        const std::vector<QString> told = press(window, 1, Drop::Before, true, true);
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(told.back().contains("程序已经记住这张发票")) << joined(told);
    }
    ASSERT_EQ(UnresolvedSaves::ofProgram().of("发票/foodin").size(), 1u);

    workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 504}, OpenedFromList);
    window.show();
    {
        dialogs.expectMessage(
            "上次开票或结算时与数据库的连接中断，程序刚才核对并完成了那一步：发票00000101（代码"
            "3200174130）已经存入凭证504。");
        window.edtValue->setText("503");
        window.btnfind->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(window.VoucherNo, "503");
        EXPECT_EQ(window.field("edtPZH")->text(), "503");
        EXPECT_TRUE(window.actConfirm->isEnabled());
        dialogs.expectMessage("请检查当前票号是：00000102，代码是：3200174130 么？如果是，请继续。",
                              zv::forms::IDYES);
        window.btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
    }
    EXPECT_EQ(stored("concat(流程号,'/',发票号)", 504), "4/00000101");
    EXPECT_EQ(stored("concat(流程号,'/',发票号)", 503), "4/00000102");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 504, "foodin_verify"),
              "结算2/00000101,3200174130");
    EXPECT_EQ(tax.simulator().issued().size(), 2u);
}

// A lost answer found out by the press that confirms another voucher: that press invoices nothing and
// the button stays enabled for the press the box asks for.
TEST_F(OutputLostAnswer, ConfirmFindingAnEarlierStepStaysEnabled) {
    env.writeIni("登录", "开发票", "1");
    taxsim::Options taxOptions;
    taxOptions.firstNumber = "201";
    taxOptions.log = [](const std::string& line) {
        if (line.rfind("printed invoice", 0) == 0)
            outputDone();
    };
    taxsim::SimulatorThread tax(taxOptions);
    weighed(505);
    weighed(506);
    {
        workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 505}, OpenedFromList);
        window.show();
        press(window, 1, Drop::Before, true, true);
    }
    workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 506}, OpenedFromList);
    window.show();
    dialogs.expectMessage("上次开票或结算时与数据库的连接中断，程序刚才核对并完成了那一步：发票00000201（代码"
                          "3200174130）已经存入凭证505。\n本次没有结算：请核对窗口中的凭证后再次点击确认。");
    window.btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(window.actConfirm->isEnabled());
    EXPECT_EQ(stored("流程号", 506), "3");
    dialogs.expectMessage("请检查当前票号是：00000202，代码是：3200174130 么？如果是，请继续。",
                          zv::forms::IDYES);
    window.btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',发票号)", 506), "4/00000202");
}

// 1101 = "1": the settlement is stored before its voucher is printed. Whatever drops, the voucher is
// settled once and its paper comes out once: at once, or when the clerk presses again.
TEST_F(OutputLostAnswer, SettlementVoucherIsPrintedOnceTheSettlementIsStored) {
    env.admin.exec("update sysvexo set content='1' where code=1101");
    int number = 400;
    int commands = 0;
    for (const Drop when : {Drop::After, Drop::Before})
        for (const bool serverStaysDown : {false, true})
            for (int command = 1;; ++command) {
                ++number;
                SCOPED_TRACE(std::to_string(number) + (when == Drop::Before ? " before" : " after") +
                             " command " + std::to_string(command) +
                             (serverStaysDown ? ", server stays down" : ""));
                weighed(number);
                env.clearPrinted();
                workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", number}, OpenedFromList);
                window.show();
                std::vector<QString> told = press(window, command, when, serverStaysDown, false);
                if (!proxy->fired()) {
                    EXPECT_FALSE(window.isVisible());
                    commands = command - 1;
                    break;
                }
                if (window.isVisible()) {
                    ASSERT_FALSE(told.empty());
                    const std::vector<QString> again = pressAgain(window, number);
                    told.insert(told.end(), again.begin(), again.end());
                    if (window.isVisible() && stored("流程号", number) == "3")
                        pressAgain(window, number); // found not stored: the clerk settles it now
                }
                for (const QString& text : told)
                    EXPECT_NE(text, "提示：没有该凭证号或者该凭证号已经结算！") << joined(told);
                EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',结算员)", number), "4/1/王结算");
                EXPECT_EQ(stored("group_concat(类型)", number, "foodin_verify"), "结算");
                EXPECT_EQ(env.printedText().rfind("printed ", 0), std::string::npos)
                    << env.printedText() << " / " << joined(told);
                EXPECT_TRUE(UnresolvedSaves::ofProgram().of("结算/foodin").empty());
                if (HasFailure())
                    return;
            }
    EXPECT_GT(commands, 5) << "the settlement passes through the proxy";
}

// The settlement's connection drops while it holds the voucher's lock, and its session stays on the
// server, idle, as after a network cut the server does not notice. Returns that session's id.
std::string settlementDroppedHoldingTheLock(workflows::TfmRKJS2& window, DroppingProxy& proxy,
                                            zv::odbc::Connection& admin, const std::string& lock) {
    RecordingDialogs dialogs;
    proxy.armAt("select 应付款", Drop::Before); // read under the lock
    window.btnConfirm->click();
    proxy.disarm();
    EXPECT_TRUE(proxy.fired());
    EXPECT_EQ(QStringList(dialogs.texts.begin(), dialogs.texts.end()).join(" | "),
              "与数据库的连接中断了，本次结算已经停止，没有打印，也没有开票，请重新结算。");
    return admin.queryText("select coalesce(is_used_lock(concat(database(),'/',?)),'')", {lock});
}

// Settlements whose voucher is printed, through a proxy that leaves a dropped session on the server.
class LostLockHolder : public OutputLostAnswer {
protected:
    LostLockHolder() {
        env.admin.exec("update sysvexo set content='1' where code=1101");
        proxy->leaveServerSessions(true);
    }
    ~LostLockHolder() override { proxy->leaveServerSessions(false); }
};

TEST_F(LostLockHolder, LockHeldByTheSessionThisProgramLostIsTakenBackAtTheNextPress) {
    weighed(601);
    workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 601}, OpenedFromList);
    window.show();
    const std::string lost = settlementDroppedHoldingTheLock(window, *proxy, env.admin, lockOf(601));
    ASSERT_NE(lost, "") << "the lost session holds the lock";

    const std::vector<QString> told = searchAndPress(window, 601);
    EXPECT_TRUE(told.empty()) << joined(told);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',结算员)", 601), "4/1/王结算");
    EXPECT_EQ(stored("group_concat(类型)", 601, "foodin_verify"), "结算");
    EXPECT_EQ(env.admin.queryText("select count(*) from information_schema.processlist where id=?", {lost}),
              "0");
}

// The answer of the statement that took the voucher's lock is lost and its session stays on the server
// holding the lock: the connection opened anew ends that session before it takes the lock again, so the
// press settles, told nothing.
TEST_F(LostLockHolder, ALockWhoseAnswerWasLostIsTakenAgainAtOnce) {
    weighed(603);
    workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 603}, OpenedFromList);
    window.show();
    RecordingDialogs dialogs;
    proxy->armAt("select get_lock(concat(database(),'/',?),0)", Drop::After);
    window.btnConfirm->click();
    proxy->disarm();
    EXPECT_TRUE(proxy->fired());
    EXPECT_TRUE(dialogs.texts.empty()) << joined(dialogs.texts);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',结算员)", 603), "4/1/王结算");
    EXPECT_EQ(stored("group_concat(类型)", 603, "foodin_verify"), "结算");
}

// A session that is not this program's own is never ended, also when this program lost one that held
// the same voucher's lock before.
TEST_F(LostLockHolder, LockOfAnotherTerminalTurnsTheClerkAwayAndIsLeftAlone) {
    const std::string lock = lockOf(602);
    weighed(602);
    workflows::TfmRKJS2 window(env.main.get(), VoucherKey{"一分厂", 602}, OpenedFromList);
    window.show();
    const std::string lost = settlementDroppedHoldingTheLock(window, *proxy, env.admin, lock);
    ASSERT_NE(lost, "");
    // The server ends the lost session; another terminal takes the lock and waits idle.
    env.admin.exec("kill connection ?", {lost});
    awaitLockFree(lock);
    ASSERT_EQ(env.admin.queryText("select get_lock(concat(database(),'/',?),0)", {lock}), "1");

    EXPECT_EQ(joined(searchAndPress(window, 602)), "该凭证正在其他终端结算，请稍后再试！");
    EXPECT_EQ(env.admin.queryText("select is_used_lock(concat(database(),'/',?))=connection_id()", {lock}),
              "1");
    EXPECT_EQ(stored("流程号", 602), "3");

    env.admin.queryText("select release_lock(concat(database(),'/',?))", {lock});
    const std::vector<QString> told = searchAndPress(window, 602);
    EXPECT_TRUE(told.empty()) << joined(told);
    EXPECT_EQ(stored("concat(流程号,'/',结算员)", 602), "4/王结算");
}

} // namespace
