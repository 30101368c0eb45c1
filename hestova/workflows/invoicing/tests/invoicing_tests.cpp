// The invoicing of weighed and settled inbound vouchers: the electronic invoice through the
// registered network invoicing controls and their simulator, the printed one through the invoice
// control and the tax software simulator, the list and window pair, and the ribbon's checks.
#include "ClerkTest.h"
#include "InvoiceSupport.h"
#include "IssueLease.h"
#include "Ribbon.h"
#include "TextForms.h"
#include "TfmPZ2.h"
#include "TfmRKFP1.h"
#include "TfmRKFP2.h"
#include "TfmRKJS2.h"
#include "TfmWait.h"
#include "UnresolvedSaves.h"
#include "forms/empty_text.h"
#include "forms/testing/user_input.h"
#include "ipc/testing/running_program.h"
#include "link/InvoiceLink.h"
#include "netinvoice/net_invoice_simulator_thread.h"
#include "taxsim/SimulatorThread.h"
#include "testing/wait_scale.h"
#include "xml/XmlDocument.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using hestova::OpenedFromList;
using hestova::VoucherKey;
using hestova::workflows::TfmRKFP1;
using hestova::workflows::TfmRKFP2;
using zv::forms::IDYES;
using zv::netinvoice::Refusal;

const char* const kCode = "144031900111";

class Invoicing : public hestova::testing::ClerkTest {
protected:
    static void SetUpTestSuite() {
        startProgram("invoicing", {QUILLARY_LIBRARY, NETINVOICE_LIBRARY});
        hestova::invoice::leaseTimes().renewal = std::chrono::milliseconds(20);
    }

    Invoicing() { env.writeIni("登录", "开发票", "0"); }

    std::unique_ptr<TfmRKFP2> open(int number, const char* branch = "一分厂") {
        auto window = std::make_unique<TfmRKFP2>(env.main.get(), VoucherKey{branch, number}, OpenedFromList);
        window->show();
        return window;
    }

    static zv::netinvoice::ServiceOptions fromNumber(const char* number) {
        zv::netinvoice::ServiceOptions options;
        options.firstNumber = number;
        return options;
    }

    // This terminal's software answered a current number past the one asked, of the same code.
    static QString movedOn(const QString& software, const QString& number, const QString& code) {
        return software + "答复：当前票号是" + number + "（代码" + code +
               "），已经越过这张发票的号码；这只说明这个号码已经开出，不能说明开给了哪张凭证（也可能是在"
               "本程序以外开具的发票）。";
    }

    // This terminal's software answered the number asked, 00001234: a hint, no conclusion.
    static QString stillAsked(const QString& software, const QString& code) {
        return software + "答复：当前票号仍是00001234（代码" + code +
               "），就是这张发票的号码；这不能说明这张发票没有开出，请以打印出的发票和开票软件中的记录为准。";
    }

    // The amounts a weighed voucher's invoice carries: printed (应付款), electronic (实付款).
    static constexpr const char* kPrintedAmount = "24068.14";
    static constexpr const char* kElectronicAmount = "23726.60";
};

TEST_F(Invoicing, ElectronicInvoiceSettlesAWeighedVoucher) {
    weighed(201);
    weighed(201, {{"姓名", "别厂的人"}}, "二分厂");
    zv::netinvoice::SimulatorThread service(fromNumber("00000007"));
    auto window = open(201);
    EXPECT_EQ(window->btnConfirm->text(), "确认并打印发票");
    window->btnConfirm->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->actConfirm->isEnabled());

    const std::pair<const char*, const char*> columns[] = {
        {"发票号", "00000007"}, {"发票代码", kCode},  {"开票状态", "2"}, {"flag1", "1"},
        {"流程号", "4"},        {"结算员", "王结算"}, {"结算MAC", kMac}};
    for (const auto& [column, value] : columns)
        EXPECT_EQ(stored(column, 201), value) << column;
    EXPECT_NE(stored("密码4", 201, "foodin_key"), "");
    EXPECT_EQ(stored("concat(类型,'/',打印字符串,'/',打印人)", 201, "foodin_verify"),
              std::string("开票/00000007,") + kCode + "/王结算");
    EXPECT_EQ(env.admin.queryText("select 流程号 from foodin where 分厂='二分厂'"), "3");

    // The request is the session branch's voucher, and the number the query handed out.
    const auto requests = service.service().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].service, "QUERY_CUR_INV_NO");
    EXPECT_EQ(requests[1].service, "INVOICE");
    for (const char* part : {"<XHFMC>张三</XHFMC>", "<FPHM>00000007</FPHM>", "<SPSL>20345</SPSL>",
                             "<KPHJJE>23726.60</KPHJJE>", "<SPDJ>1.1662</SPDJ>", "<SPJE>23726.60</SPJE>"})
        EXPECT_NE(requests[1].text.find(part), std::string::npos) << part;
    EXPECT_EQ(service.service().current().second, "00000008");
}

TEST_F(Invoicing, SettledVoucherKeepsItsSettlement) {
    weighed(202, {{"流程号", 4}, {"开票状态", 1}, {"结算员", "钱七"}, {"结算时间", "2026-12-01 10:00:00"}});
    zv::netinvoice::SimulatorThread service;
    open(202)->btnConfirm->click();
    EXPECT_EQ(stored("concat(流程号,'/',结算员,'/',结算时间)", 202), "4/钱七/2026-12-01 10:00:00");
    EXPECT_EQ(stored("concat(发票号,'/',开票状态,'/',flag1)", 202), "00000001/2/1");

    // Invoiced: no longer waiting.
    auto again = open(202);
    dialogs.expectMessage("提示：没有该凭证号或者该凭证号已经结算！");
    again->btnConfirm->click();
    EXPECT_EQ(service.service().requests().size(), 2u);
}

// A refusal of the software, or no software, shows its message and changes nothing.
TEST_F(Invoicing, RefusedElectronicInvoiceChangesNothing) {
    weighed(203);
    auto window = open(203);
    const auto unchanged = [&] {
        EXPECT_EQ(
            stored("concat(流程号,'/',开票状态,'/',flag1,'/',coalesce(结算员,''),'/',coalesce(发票号,''))",
                   203),
            "3/0/0//");
        EXPECT_EQ(stored("count(*)", 203, "foodin_verify"), "0");
        EXPECT_EQ(stored("coalesce(密码4,'')", 203, "foodin_key"), "");
    };
    dialogs.expectMessage(
        "没有连接到网络开票软件，请先启动网络开票软件（NetInvoiceClient.exe）并以开票员登录。");
    window->btnConfirm->click();
    unchanged();

    zv::netinvoice::SimulatorThread service;
    service.service().refuse("QUERY_CUR_INV_NO", Refusal{"3002", "税盘未连接"});
    window->edtValue->setText("203");
    window->btnfind->click(); // a search enables the confirmation again
    dialogs.expectMessage("税盘未连接");
    window->btnConfirm->click();
    unchanged();
    ASSERT_EQ(service.service().requests().size(), 1u); // no issue without a current number

    service.service().refuse("QUERY_CUR_INV_NO", std::nullopt);
    service.service().refuse("INVOICE", Refusal{"3001", "开票员未登录"});
    window->btnfind->click();
    dialogs.expectMessage("开票员未登录");
    window->btnConfirm->click();
    unchanged();
    EXPECT_EQ(service.service().current().second, "00000001");
}

TEST_F(Invoicing, PrintedRouteSettlesOnlyAnIssuedInvoice) {
    env.writeIni("登录", "开发票", "1");
    weighed(210);
    weighed(211);
    taxsim::Options options;
    options.firstNumber = "1234";
    taxsim::SimulatorThread tax(options);
    dialogs.expectMessage("请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。", IDYES);
    open(210)->btnConfirm->click();
    EXPECT_EQ(stored("concat(流程号,'/',发票号,'/',开票状态,'/',flag1,'/',结算员)", 210),
              "4/00001234/2/1/王结算");
    EXPECT_EQ(stored("类型", 210, "foodin_verify"), "结算2");
    EXPECT_NE(stored("密码4", 210, "foodin_key"), "");

    taxsim::Behaviour failing;
    failing.failCode = 35;
    tax.simulator().setBehaviour(failing);
    dialogs.expectMessage("请检查当前票号是：00001235，代码是：3200174130 么？如果是，请继续。", IDYES)
        .expectMessage("错误号: 35 无可用发票");
    open(211)->btnConfirm->click();
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(结算员,''))", 211), "3/0/");
}

// Another terminal's record of another invoice hangs (its link gone silent while it holds its turn):
// the clerk's invoice of another voucher is marked, printed and recorded without waiting for it.
TEST_F(Invoicing, AHangingRecordOfAnotherInvoiceHoldsUpNoOtherInvoice) {
    env.writeIni("登录", "开发票", "1");
    weighed(213);
    const hestova::invoice::InvoiceStep recording{
        {hestova::qv("一分厂"), 214}, {}, hestova::invoice::InvoiceNumber{"3200174130", "00000701"}};
    zv::odbc::Connection otherTerminal = env.database.connect();
    const zv::odbc::NamedLock hanging(otherTerminal, hestova::invoice::stepPolicy(recording).serializeOn,
                                      std::chrono::seconds(1));
    taxsim::Options options;
    options.firstNumber = "1234";
    taxsim::SimulatorThread tax(options);
    dialogs.expectMessage("请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。", IDYES);
    open(213)->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',发票号,'/',开票状态)", 213), "4/00001234/2");
    EXPECT_EQ(stored("group_concat(类型)", 213, "foodin_verify"), "结算2");
}

// A voucher weighed with a moisture it cannot hold, whose amount came out negative, is neither
// settled nor invoiced, by either route.
TEST_F(Invoicing, NegativeAmountIsRefusedByEitherRoute) {
    zv::netinvoice::SimulatorThread service;
    taxsim::Options options;
    options.firstNumber = "1234";
    taxsim::SimulatorThread tax(options);
    int number = 250;
    for (const char* route : {"0", "1"}) {
        SCOPED_TRACE(route);
        env.writeIni("登录", "开发票", route);
        weighed(++number, {{"水分", 99999}, {"水扣量", 23996400}});
        dialogs.expectMessage("实付款-12008237.44元是负数，不能结算！请检查该凭证的水分和单价。");
        open(number)->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(结算员,''))", number), "3/0/");
        EXPECT_EQ(stored("count(*)", number, "foodin_verify"), "0");
    }
    EXPECT_TRUE(service.service().requests().empty());
    EXPECT_TRUE(tax.simulator().issued().empty());
}

TEST_F(Invoicing, LockLostWhileTheNumberIsCheckedStopsBeforeTheInvoice) {
    env.writeIni("登录", "开发票", "1");
    weighed(212);
    taxsim::Options options;
    options.firstNumber = "1234";
    taxsim::SimulatorThread tax(options);
    auto window = open(212);
    expectLockLostWhileTheNumberIsChecked(*window, 212, "开票",
                                          [&] { return tax.simulator().issued().size(); });
}

// The server drops the program's connection while the tax software prints the invoice, and with it
// the voucher's lock, which another terminal can take then. What the program stored before the print
// keeps that terminal from invoicing the voucher, by either route; the invoice is recorded on a new
// connection.
TEST_F(Invoicing, DropDuringThePrintKeepsOtherTerminalsFromInvoicing) {
    env.writeIni("登录", "开发票", "1");
    weighed(260);
    weighed(261);
    const std::string program = DM->ado.queryText("select connection_id()");
    bool lockTaken = false;
    std::string issuingState;
    zv::odbc::ResultSet issuingRows;
    taxsim::Options options;
    options.firstNumber = "1234";
    options.log = [&](const std::string& line) {
        if (line.rfind("printed invoice", 0) != 0)
            return;
        killProgramConnection(program);
        lockTaken = env.admin.queryText("select get_lock(concat(database(),'/settle/一分厂/260'),0)") == "1";
        env.admin.queryText("select release_lock(concat(database(),'/settle/一分厂/260'))");
        issuingState = stored("开票状态", 260);
        issuingRows = env.admin.query("select 分厂,MAC,类型,打印字符串,打印人,打印时间 from foodin_verify "
                                      "where 凭证号=260");
    };
    taxsim::SimulatorThread tax(options);
    dialogs.expectMessage("请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。", IDYES);
    open(260)->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(lockTaken);
    EXPECT_EQ(stored("concat(流程号,'/',发票号,'/',开票状态)", 260), "4/00001234/2");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 260, "foodin_verify"),
              "结算2/00001234,3200174130");

    // The mark of the print never shows as the voucher's invoice state; it names the invoice, the
    // terminal and the clerk.
    EXPECT_EQ(issuingState, "0");
    ASSERT_EQ(issuingRows.rows.size(), 1u);

    // Voucher 261 as another terminal leaves it while its print runs: its program holds the lock.
    zv::odbc::Connection otherTerminal = env.database.connect();
    otherTerminal.queryText("select get_lock(concat(database(),'/settle/一分厂/261'),0)");
    for (const zv::odbc::Row& row : issuingRows.rows) {
        zv::odbc::Params values(row.begin(), row.end());
        values.insert(values.begin() + 1, zv::odbc::Value(261));
        env.admin.exec("insert into foodin_verify(分厂,凭证号,MAC,类型,打印字符串,打印人,打印时间) "
                       "values (?,?,?,?,?,?,?)",
                       values);
    }
    zv::netinvoice::SimulatorThread service;
    for (const char* route : {"1", "0"}) {
        SCOPED_TRACE(route);
        env.writeIni("登录", "开发票", route);
        dialogs.expectMessage("");
        open(261)->btnConfirm->click();
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_TRUE(
            dialogs.shown().back().text.startsWith("该凭证的发票（00001234,3200174130）正在开具：王结算"))
            << dialogs.shown().back().text.toStdString();
    }
    EXPECT_EQ(tax.simulator().issued().size(), 1u);
    EXPECT_TRUE(service.service().requests().empty());
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(结算员,''))", 261), "3/0/");
    // While marked, the voucher's detail tells whose invoice is being issued, and the voucher stays
    // in the invoicing list.
    hestova::workflows::TfmPZ2 detail(env.main.get());
    detail.VoucherNo = "261";
    detail.Branch = "一分厂";
    detail.LoadVoucher();
    EXPECT_TRUE(detail.lblIssuing->text().startsWith("该凭证的发票（00001234,3200174130）正在开具：王结算"))
        << detail.lblIssuing->text().toStdString();
    EXPECT_EQ(
        env.admin.queryText("select count(*) from v_foodin where (流程号=3 or (流程号=4 and 开票状态=1)) "
                            "and 凭证号=261"),
        "1");
}

// A program killed during the print leaves the voucher's mark behind, its session (and lock) gone.
// The next clerk who reaches the voucher finishes it: he tells whether the invoice, made out to the
// grower for the voucher's amount, came out (Enter answers nothing), at the mark's terminal told what
// its invoicing software answers (a current number past the one asked is a hint, never taken for the
// answer); at another terminal, whose software cannot be asked from here, told that the request may still
// wait there and come out later, to be looked at there first, 否 only once it waits no more. One that came
// out is recorded once as the print would have recorded it, the mark of one that did not is taken back and
// the voucher invoiced as usual. Marks of earlier versions (开票状态 raised by 10) are finished the same
// way and leave the voucher's true state.
struct Abandoned {
    const char* name;
    bool printed;                  // the tax software's print, else the electronic invoice
    bool cameOut;                  // the invoice came out before the program was killed
    int clerkAnswer;               // to the question
    bool oldMark;                  // left by an earlier version: 开票状态 1 raised to 11
    bool settlementWindow = false; // 结算, else 开票
    bool atItsTerminal = false;    // the mark was set at this terminal, whose software is asked first
    bool otherRoll = false;        // the software's current invoice is of another code
};

void PrintTo(const Abandoned& abandoned, std::ostream* out) {
    *out << abandoned.name;
}

class KilledDuringThePrint : public Invoicing {
protected:
    // The mark of the invoice as a program killed during the print leaves it, an hour ago: set by a
    // session that held the voucher's lock and ended without recording.
    void killedDuringThePrint(int number, const QString& type, const std::string& invoice,
                              const char* terminal = kOtherTerminal) {
        zv::odbc::Connection program = env.database.connect();
        program.queryText("select get_lock(concat(database(),'/settle/一分厂/',?),0)", {number});
        program.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                     "values ('一分厂',?,?,?,?,'李结算',now() - interval 1 hour)",
                     {terminal, number, hestova::qv(type), invoice});
    }

    // The server time of the voucher's oldest mark, or of its lease.
    QString markStarted(int number) {
        return QString::fromStdString(stored("cast(min(打印时间) as char)", number, "foodin_verify"));
    }
    QString leaseRenewed(int number) {
        return QString::fromStdString(stored("cast(租约 as char)", number, "foodin_issuing"));
    }

    // The question about the invoice of a mark set as killedDuringThePrint sets it; its program last
    // answered at lastSign (the mark's start when empty); the voucher heldBy records the invoice; this
    // terminal's software answered softwareSaid; the invoice is made out to the grower for `amount`
    // (an electronic invoice's is kElectronicAmount). `no`: what 否 does, when not the usual for where.
    QString interruptedQuestion(int number, const QString& invoice, bool atThisTerminal,
                                const QString& lastSign = {}, const QString& heldBy = {},
                                const QString& softwareSaid = {}, const QString& amount = kPrintedAmount,
                                const QString& no = {}) {
        const QString terminal = atThisTerminal ? QString(kMac) + "（结算台）" : QString(kOtherTerminal);
        const QString voucher = "凭证" + QString::number(number);
        const QString started = markStarted(number);
        const bool electronic = amount == kElectronicAmount;
        const QString software = electronic ? "网络开票软件" : "开票软件";
        const QString later = electronic ? "开具" : "打印出来";
        const QString thereSoftware = "终端" + terminal + "的" + software;
        const QString usualNo =
            atThisTerminal ? QString("撤销这次开票，再为该凭证开票")
                           : "撤销这次开票，再为该凭证开票（只在" + thereSoftware +
                                 "中已经没有这张发票在等待时选“否”：仍在等待的话，它稍后可能" + later +
                                 "，该凭证就重复开票了，多出一张" + (electronic ? "" : "纸质") +
                                 "发票，必须作废；这时请选“取消”，等那里的" + software + "答复后再处理）";
        return voucher + "的" + invoice + "开具时程序中断了，没有存入凭证（李结算，终端" + terminal + "，" +
               started + "开始；该终端的程序从" + (lastSign.isEmpty() ? started : lastSign) +
               "起没有回应，已经超过90秒）。\n" +
               (heldBy.isEmpty() ? QString()
                                 : heldBy + "已经存入了" + invoice + "，它不能再存入" + voucher + "。") +
               softwareSaid +
               (atThisTerminal ? QString("请查看本终端的开票软件和打印出的发票：")
                               : "这张发票的请求可能仍在" + thereSoftware + "中等待，稍后可能" + later +
                                     "，本终端无法向它核对。请先到终端" + terminal + "查看那里的" + software +
                                     "和" + (electronic ? "开出的发票" : "打印机") + "，再回答：") +
               "这张开给张三、金额" + amount + "元的发票开出来了吗？" + "\n“是”：把" + invoice +
               (heldBy.isEmpty() ? "存入" + voucher
                                 : "记入" + voucher + "的打印记录（重复开票），不存入" + voucher) +
               "；“否”：" + (no.isEmpty() ? usualNo : no) + "；“取消”：暂不处理。";
    }

    // The lease of the mark set as killedDuringThePrint sets it, last renewed at `renewed` (SQL) by a
    // program still working on it.
    void leased(int number, const QString& type, const std::string& invoice, const std::string& renewed,
                const char* terminal = kOtherTerminal, const QString& program = "another-program") {
        env.admin.exec("insert into foodin_issuing(分厂,凭证号,类型,打印字符串,MAC,程序,原发票号,原发票代码,"
                       "原开票状态,租约) values ('一分厂',?,?,?,?,?,'','',0," +
                           renewed + ")",
                       {number, hestova::qv(type), invoice, terminal, hestova::qv(program)});
    }

    static constexpr const char* kOtherTerminal = "11:22:33:44:55:66";
};

class AbandonedIssue : public KilledDuringThePrint, public ::testing::WithParamInterface<Abandoned> {};

TEST_P(AbandonedIssue, NextClerkFinishesTheMark) {
    const Abandoned& c = GetParam();
    const int number = 280;
    if (c.oldMark)
        weighed(number, {{"流程号", 4}, {"开票状态", 11}, {"flag1", 0}, {"结算员", "钱七"}});
    else
        weighed(number);
    env.writeIni("登录", "开发票", c.printed ? "1" : "0");
    taxsim::Options taxOptions;
    taxOptions.firstNumber = c.cameOut ? "1235" : "1234";
    taxsim::SimulatorThread tax(taxOptions);
    zv::netinvoice::ServiceOptions serviceOptions = fromNumber(c.cameOut ? "00001235" : "00001234");
    if (c.otherRoll)
        serviceOptions.invoiceCode = "999999999999";
    zv::netinvoice::SimulatorThread service(serviceOptions);
    const std::string code = c.printed ? "3200174130" : kCode;
    killedDuringThePrint(number,
                         c.printed ? hestova::invoice::kPrintingType : hestova::invoice::kElectronicType,
                         "00001234," + code, c.atItsTerminal ? kMac : kOtherTerminal);

    std::unique_ptr<hestova::workflows::SettledVoucherWindow> window;
    if (c.settlementWindow) {
        window = std::make_unique<hestova::workflows::TfmRKJS2>(env.main.get(), VoucherKey{"一分厂", number},
                                                                OpenedFromList);
        window->show();
    } else {
        window = open(number);
    }
    // At the mark's terminal the question tells what its software answered.
    const QString software = c.printed ? "本终端的开票软件" : "本终端的网络开票软件";
    const QString softwareSaid = !c.atItsTerminal ? QString()
                                 : c.otherRoll ? software + "答复：当前票号是00001235（代码999999999999）。"
                                 : c.cameOut ? movedOn(software, "00001235", QString::fromStdString(code))
                                             : stillAsked(software, QString::fromStdString(code));
    dialogs.expectMessage(interruptedQuestion(number,
                                              "发票00001234（代码" + QString::fromStdString(code) + "）",
                                              c.atItsTerminal, {}, {}, softwareSaid,
                                              c.printed ? kPrintedAmount : kElectronicAmount),
                          c.clerkAnswer);
    if (!c.cameOut && c.printed)
        dialogs.expectMessage("请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。", IDYES);
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_TRUE(dialogs.shown().front().flags & zv::forms::MB_NODEFAULT);

    // The settlement window closes as after a print: 确认 and the answer were all it took.
    if (c.settlementWindow) {
        EXPECT_FALSE(window->isVisible());
    }
    // One invoice, recorded once; no mark left.
    const auto requests = service.service().requests();
    const std::size_t issuedNow =
        c.printed ? tax.simulator().issued().size()
                  : std::size_t(std::count_if(requests.begin(), requests.end(), [](const auto& request) {
                        return request.service == "INVOICE";
                    }));
    EXPECT_EQ(issuedNow, c.cameOut ? 0u : 1u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',flag1,'/',发票号,'/',发票代码)", number),
              "4/2/1/00001234/" + code);
    const std::string type = c.printed ? "结算2" : "开票";
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", number, "foodin_verify"),
              type + "/00001234," + code);
    EXPECT_EQ(stored("结算员", number), c.oldMark ? "钱七" : c.cameOut ? "李结算" : "王结算");
}

INSTANTIATE_TEST_SUITE_P(
    Routes, AbandonedIssue,
    ::testing::Values(Abandoned{"PrintedCameOut", true, true, IDYES, false},
                      Abandoned{"PrintedCameOutAtItsTerminal", true, true, IDYES, false, false, true},
                      Abandoned{"PrintedNotOut", true, false, zv::forms::IDNO, false},
                      Abandoned{"PrintedNotOutAtItsTerminal", true, false, zv::forms::IDNO, false, false,
                                true},
                      Abandoned{"ElectronicIssued", false, true, IDYES, false, false, true},
                      Abandoned{"ElectronicNotIssued", false, false, zv::forms::IDNO, false, false, true},
                      Abandoned{"ElectronicAtAnotherTerminal", false, true, IDYES, false},
                      Abandoned{"ElectronicSoftwareCannotTell", false, true, IDYES, false, false, true, true},
                      Abandoned{"EarlierVersionsMarkNotOut", true, false, zv::forms::IDNO, true},
                      Abandoned{"SettlementCameOut", true, true, IDYES, false, true}),
    [](const ::testing::TestParamInfo<Abandoned>& info) { return std::string(info.param.name); });

// The control of a program killed while its print waited in the tax software: the print is posted and
// the control polls no more until let go; then it gives up waiting, as a control does.
class KilledControl {
public:
    explicit KilledControl(const std::string& request) {
        thread_ = std::thread([this, request] {
            invoice::LinkSettings settings;
            settings.pollCount = 1;
            settings.pollSleep = std::chrono::milliseconds(0);
            settings.beforePoll = [this] {
                posted();
                letGo_.get_future().wait();
            };
            CInvoiceLink(settings).PrntInv(request);
            posted(); // refused before it was posted
        });
        posted_.get_future().wait();
    }
    ~KilledControl() {
        letGo();
        thread_.join();
    }
    void letGo() {
        std::call_once(letGoOnce_, [this] { letGo_.set_value(); });
    }

private:
    void posted() {
        std::call_once(postedOnce_, [this] { posted_.set_value(); });
    }

    std::promise<void> posted_;
    std::promise<void> letGo_;
    std::once_flag postedOnce_;
    std::once_flag letGoOnce_;
    std::thread thread_;
};

// A program was killed while its invoice 00001234 was being issued and started again. At its terminal,
// what the software tells then is a hint, never taken for the answer, neither a number moved on nor one
// unchanged. While the request may still wait in the software (the tax software's block still holds the
// print, or the software has not answered since), 否 leaves the mark, told why, and nothing is sent for the
// voucher; once the software has gone on and issued it, the clerk's 是 records it, once. A software that
// has answered since, or tells that it has no invoice to print on: 否 takes the mark back and the voucher
// is invoiced anew (with no blank invoice, refused).
TEST_F(KilledDuringThePrint, ARequestThatMayStillWaitInTheSoftwareIsNeverSentAgain) {
    const int number = 296;
    enum Software { HoldsTheRequest, Silent, AnsweredTheNumber, MovedOn, NoBlankLeft };
    const struct {
        const char* name;
        bool printed;
        Software software;
    } cases[] = {
        {"the block holds the print, number unchanged", true, HoldsTheRequest},
        {"silent since the restart", false, Silent},
        {"answered, number unchanged", true, AnsweredTheNumber},
        {"answered, number moved", false, MovedOn},
        {"no blank invoice left", true, NoBlankLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearVouchers();
        weighed(number);
        env.writeIni("登录", "开发票", c.printed ? "1" : "0");
        const std::string code = c.printed ? "3200174130" : kCode;
        const QString invoice = "发票00001234（代码" + QString::fromStdString(code) + "）";
        const QString software = c.printed ? "开票软件" : "网络开票软件";
        const bool waits = c.software == HoldsTheRequest || c.software == Silent;
        const char* const current = c.software == MovedOn       ? "00001235"
                                    : c.software == NoBlankLeft ? ""
                                                                : "00001234";

        // The tax software hangs on the killed run's print until the control gives up; it goes on then.
        std::promise<void> printed;
        taxsim::Options taxOptions;
        taxOptions.firstNumber = current;
        taxOptions.behaviour.late = c.software == HoldsTheRequest;
        taxOptions.log = [&](const std::string& line) {
            if (line.rfind("printed invoice", 0) == 0)
                printed.set_value();
        };
        taxsim::SimulatorThread tax(taxOptions);
        std::optional<zv::netinvoice::SimulatorThread> service;
        if (!c.printed && c.software != Silent)
            service.emplace(fromNumber(current));
        std::optional<KilledControl> killed;
        if (c.software == HoldsTheRequest)
            killed.emplace(CXmlDocument::ConvertUtf8ToAnsi(hestova::invoice::invoiceRequest(
                hestova::invoice::voucherRow({hestova::qv("一分厂"), number}), "", std::nullopt)));
        killedDuringThePrint(number,
                             c.printed ? hestova::invoice::kPrintingType : hestova::invoice::kElectronicType,
                             "00001234," + code, kMac);

        const QString mayWait = "：这张发票的请求可能仍在" + software + "中等待，稍后可能";
        const QString softwareSaid =
            c.software == HoldsTheRequest
                ? "本终端的开票软件没有就绪（它的交换区可能仍有发票在等待打印，也可能它停住了或者没有运行）" +
                      mayWait + "打印出来。"
            : c.software == Silent
                ? "本终端的网络开票软件没有答复当前票号（它可能停住了或者没有运行）" + mayWait + "开具。"
            : c.software == NoBlankLeft
                ? QString("本终端的开票软件显示没有当前票号（它可能没有可开的空白发票了，也可能没有运行）。")
            : c.software == AnsweredTheNumber
                ? stillAsked("本终端的" + software, QString::fromStdString(code))
                : movedOn("本终端的" + software, "00001235", QString::fromStdString(code));
        const QString amount = c.printed ? kPrintedAmount : kElectronicAmount;
        dialogs.expectMessage("", zv::forms::IDNO); // the clerk says 否, whatever he is told
        if (waits)
            dialogs.expectMessage(
                invoice + "的请求可能仍在" + software +
                "中等待，稍后可能开出：为了不重复开票，本次没有撤销这次开票，也没有为凭证296再开票。请等" +
                software + "恢复运行并答复后再点击确认，程序会再次核对。");
        else if (c.software == NoBlankLeft)
            dialogs.expectMessage("读取当前票号不成功: 0");
        else if (c.printed)
            dialogs.expectMessage("请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。",
                                  IDYES);
        const QString question = interruptedQuestion(
            number, invoice, true, {}, {}, softwareSaid, amount,
            waits ? "还没有开出，但" + software + "答复之前不撤销这次开票，也不为该凭证再开票" : QString());
        auto window = open(number);
        const std::size_t shownBefore = dialogs.shown().size();
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        ASSERT_GT(dialogs.shown().size(), shownBefore);
        EXPECT_EQ(dialogs.shown()[shownBefore].text, question);
        const auto invoiceRequests = [&]() -> long {
            if (!service)
                return 0;
            const auto requests = service->service().requests();
            return std::count_if(requests.begin(), requests.end(),
                                 [](const auto& request) { return request.service == "INVOICE"; });
        };
        if (c.software == NoBlankLeft) {
            // The mark taken back; nothing to print on.
            EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", number), "3/0/");
            EXPECT_EQ(stored("count(*)", number, "foodin_verify"), "0");
            EXPECT_TRUE(tax.simulator().issued().empty());
            continue;
        }
        if (!waits) {
            // Invoiced anew, with the software's current number.
            EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号)", number),
                      std::string("4/2/") + current);
            EXPECT_EQ(c.printed ? long(tax.simulator().issued().size()) : invoiceRequests(), 1);
            continue;
        }
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", number), "3/0/");
        EXPECT_EQ(stored("group_concat(类型)", number, "foodin_verify"), c.printed ? "开票中" : "电子开票中");
        EXPECT_TRUE(tax.simulator().issued().empty());
        EXPECT_TRUE(window->btnConfirm->isEnabled()); // told to press it again later

        // The software goes on and issues the request; the clerk presses 确认 again and, told that the
        // number moved on, says 是.
        if (killed) {
            killed->letGo();
            ASSERT_EQ(printed.get_future().wait_for(zv::scaledWait(std::chrono::seconds(60))),
                      std::future_status::ready);
        } else {
            service.emplace(fromNumber("00001235"));
        }
        dialogs.expectMessage(
            interruptedQuestion(number, invoice, true, {}, {},
                                movedOn("本终端的" + software, "00001235", QString::fromStdString(code)),
                                amount),
            IDYES);
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号)", number), "4/2/00001234");
        EXPECT_EQ(tax.simulator().issued().size(), c.printed ? 1u : 0u);
        EXPECT_EQ(invoiceRequests(), 0);
    }
}

// A voucher marked by an earlier version (开票状态 1 raised to 11) is listed for invoicing with its own
// state, sent again with it, and tells whose invoice is being issued.
TEST_F(KilledDuringThePrint, EarlierVersionsMarkIsListedWithTheVouchersState) {
    weighed(282, {{"流程号", 4}, {"开票状态", 11}, {"flag1", 0}});
    killedDuringThePrint(282, hestova::invoice::kPrintingType, "00001234,3200174130");
    TfmRKFP1 list(env.main.get());
    list.ReturnedFromInvoice = 1;
    list.show();
    EXPECT_EQ(stored("concat(开票状态,'/',flag1)", 282), "1/1");
    EXPECT_EQ(list.vouchers().recordCount(), 1);
    EXPECT_TRUE(hestova::invoice::invoiceBeingIssued({hestova::qv("一分厂"), 282})
                    .value_or("")
                    .startsWith("该凭证的发票（00001234,3200174130）正在开具：李结算"));
}

// The clerk who does not answer leaves the mark as it is.
TEST_F(KilledDuringThePrint, UnansweredTheMarkStays) {
    weighed(281);
    env.writeIni("登录", "开发票", "1");
    taxsim::SimulatorThread tax;
    killedDuringThePrint(281, hestova::invoice::kPrintingType, "00001234,3200174130");
    auto window = open(281);
    dialogs.expectMessage("", zv::forms::IDCANCEL);
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 281), "3/0/");
    EXPECT_EQ(stored("group_concat(类型)", 281, "foodin_verify"), "开票中");
    EXPECT_TRUE(tax.simulator().issued().empty());
}

// A program that still renews the lease of its mark owns it, whatever became of its connection and
// lock: the clerk is turned away, told from when he may try again and that closing that program ends
// the wait sooner. Once the lease has lapsed he is asked, told since when the program has not answered.
TEST_F(KilledDuringThePrint, LiveProgramsMarkIsLeftToItUntilItsLeaseLapses) {
    weighed(283);
    env.writeIni("登录", "开发票", "1");
    taxsim::SimulatorThread tax;
    killedDuringThePrint(283, hestova::invoice::kPrintingType, "00001234,3200174130");
    leased(283, hestova::invoice::kPrintingType, "00001234,3200174130", "now()");
    auto window = open(283);
    dialogs.expectMessage(
        "该凭证的发票（00001234,3200174130）正在开具：李结算，终端11:22:33:44:55:66，" + markStarted(283) +
        "开始。发票存入凭证之前，不能为该凭证再开发票！\n该终端的程序仍在处理这次开票，请在" +
        QString::fromStdString(stored("cast(租约 + interval 90 second as char)", 283, "foodin_issuing")) +
        "以后再试；那里的程序运行期间这个时间会推后，关闭那里的程序可以更早结束等待。");
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);

    env.admin.exec("update foodin_issuing set 租约=now() - interval 5 minute where 凭证号=283");
    window->edtValue->setText("283");
    window->btnfind->click();
    dialogs.expectMessage(
        interruptedQuestion(283, "发票00001234（代码3200174130）", false, leaseRenewed(283)),
        zv::forms::IDCANCEL);
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 283), "3/0/");
    EXPECT_EQ(stored("group_concat(类型)", 283, "foodin_verify"), "开票中");
    EXPECT_TRUE(tax.simulator().issued().empty());
}

// A fresh lease of this terminal's mark whose program runs here no more (an older version's, or a run
// before the computer restarted): the clerk is told that an earlier run of this terminal's program left
// it, and from when to try again, not to close a program at his own terminal.
TEST_F(KilledDuringThePrint, OwnTerminalsMarkLeftByAnEarlierRunIsToldAsSuch) {
    weighed(284);
    env.writeIni("登录", "开发票", "1");
    taxsim::SimulatorThread tax;
    const std::string asked = "00001234,3200174130";
    killedDuringThePrint(284, hestova::invoice::kPrintingType, asked, kMac);
    const QString thisRun = hestova::UnresolvedSaves::thisRun();
    for (const QString& owner : {QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 "0123456789abcdef/" + thisRun.section('/', -2)}) {
        SCOPED_TRACE(owner.toStdString());
        env.admin.exec("delete from foodin_issuing");
        leased(284, hestova::invoice::kPrintingType, asked, "now()", kMac, owner);
        auto window = open(284);
        dialogs.expectMessage(
            "该凭证的发票（00001234,3200174130）正在开具：李结算，终端" + QString(kMac) + "（结算台），" +
            markStarted(284) +
            "开始。发票存入凭证之前，不能为该凭证再开发票！\n这次开票是本终端的程序以前的一次运行留下的（那次"
            "运行已经结束、计算机重新启动过，或者是旧版本的程序），请在" +
            QString::fromStdString(stored("cast(租约 + interval 90 second as char)", 284, "foodin_issuing")) +
            "以后再试。");
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
    }
    EXPECT_TRUE(tax.simulator().issued().empty());
}

// The software's current number past the one asked proves nothing, also while another voucher's mark
// asked for the same number (its terminal may have issued it), another voucher records it (the question
// names it) or any row of another voucher's print log holds it: the clerk is asked, nothing is recorded
// or issued on that guess.
TEST_F(KilledDuringThePrint, NumberAnotherVoucherHoldsIsNotTakenForThisOne) {
    const std::string asked = std::string("00001234,") + kCode;
    const auto printLogHolds = [&](const QString& type) {
        env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                       "('一分厂',?,286,?,?,'李结算',now())",
                       {kOtherTerminal, hestova::qv(type), asked});
    };
    const struct {
        std::function<void()> holds;
        QString recordedBy = {};
    } otherVoucherHolds[] = {
        {[&] {
            killedDuringThePrint(286, hestova::invoice::kElectronicType, asked);
            leased(286, hestova::invoice::kElectronicType, asked, "now()");
        }},
        {[&] { env.admin.exec("update foodin set 发票号='00001234',发票代码=? where 凭证号=286", {kCode}); },
         "凭证286"},
        {[&] {
            printLogHolds(hestova::invoice::kDuplicateType);
        }},
        {[&] {
            printLogHolds("结算2");
        }},
    };
    for (const auto& [holds, recordedBy] : otherVoucherHolds) {
        weighed(285);
        weighed(286);
        zv::netinvoice::SimulatorThread service(fromNumber("00001235"));
        killedDuringThePrint(285, hestova::invoice::kElectronicType, asked, kMac);
        holds();
        auto window = open(285);
        dialogs.expectMessage(
            interruptedQuestion(285, "发票00001234（代码" + QString(kCode) + "）", true, {}, recordedBy,
                                movedOn("本终端的网络开票软件", "00001235", kCode), kElectronicAmount),
            zv::forms::IDCANCEL);
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 285), "3/0/");
        EXPECT_EQ(stored("group_concat(类型)", 285, "foodin_verify"), "电子开票中");
        for (const auto& request : service.service().requests())
            EXPECT_NE(request.service, "INVOICE");
        clearVouchers();
    }
}

// Another voucher records the invoice that a left mark asked for: whatever the clerk answers, it is
// never recorded on this voucher too. The question names the voucher that holds it; 是 keeps the
// invoice in this voucher's print log, to be checked, and leaves the voucher free to be invoiced.
TEST_F(KilledDuringThePrint, AnInvoiceAnotherVoucherRecordsIsNeverRecordedAgain) {
    env.writeIni("登录", "开发票", "1");
    weighed(292);
    weighed(293, {{"流程号", 4}, {"开票状态", 2}, {"发票号", "00000701"}, {"发票代码", "3200174130"}});
    killedDuringThePrint(292, hestova::invoice::kPrintingType, "00000701,3200174130");
    auto window = open(292);
    dialogs
        .expectMessage(interruptedQuestion(292, "发票00000701（代码3200174130）", false, {}, "凭证293"),
                       IDYES)
        .expectMessage(
            "发票00000701（代码3200174130）已经开出，但是没有存入凭证292：凭证293已经存入了这张发票，"
            "同一张发票不能存入两张凭证。这张发票已经记入凭证292的打印记录（重复开票），请在开票软件"
            "中核对它开给了哪张凭证。");
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 292), "3/0/");
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号)", 293), "4/2/00000701");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 292, "foodin_verify"),
              "重复开票/00000701,3200174130");
    EXPECT_EQ(stored("count(*)", 292, "foodin_issuing"), "0");
}

// The tax software's current number is one that voucher 293 records, and voucher 292's print log holds
// it kept apart already: the clerk is warned before the print and told to void it. Printed all the
// same, it is kept apart once more and the step ends as the first time did: the mark and its lease go,
// and the next press prints anew instead of asking about the mark.
TEST_F(Invoicing, ANumberKeptApartAgainEndsItsStep) {
    env.writeIni("登录", "开发票", "1");
    weighed(292);
    weighed(293, {{"流程号", 4}, {"开票状态", 2}, {"发票号", "00000101"}, {"发票代码", "3200174130"}});
    env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                   "('一分厂',?,292,'重复开票','00000101,3200174130','王结算',now() - interval 1 hour)",
                   {kMac});
    taxsim::Options options;
    options.firstNumber = "101";
    taxsim::SimulatorThread tax(options);
    auto window = open(292);
    dialogs
        .expectMessage("凭证293已经存入了发票00000101（代码3200174130）：这次打印的发票不能存入凭证292，"
                       "只会记入它的打印记录（重复开票），打印后请作废它。\n请检查当前票号是：00000101，"
                       "代码是：3200174130 么？如果是，请继续。",
                       IDYES)
        .expectMessage("发票00000101（代码3200174130）已经打印，但是没有存入凭证292：凭证293已经存入了这张"
                       "发票，同一张发票不能存入两张凭证。这张发票已经记入凭证292的打印记录（重复开票），"
                       "请作废发票00000101（代码3200174130）。");
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(tax.simulator().issued().size(), 1u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 292), "3/0/");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 292, "foodin_verify"),
              "重复开票/00000101,3200174130");
    EXPECT_EQ(stored("count(*)", 292, "foodin_issuing"), "0");

    window->edtValue->setText("292");
    window->btnfind->click();
    dialogs.expectMessage("", zv::forms::IDNO);
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("请检查当前票号是："))
        << dialogs.shown().back().text.toStdString();
}

// The program that set the mark was stopped, not ended: its idle session still holds the voucher, while
// its lease is still fresh and after it has lapsed. The clerk of another terminal is told throughout
// from where the voucher is held and from when to try again: when the voucher can be taken, the later of
// the lease's lapse and the end of that session (the server ends it once idle for its idle end). Only a
// session idle past two keep-awake pings is called stopped; one used lately may be another clerk's who
// answers the question about this mark.
TEST_F(KilledDuringThePrint, AStoppedProgramsSessionIsNamedWithTheTimeToTryAgain) {
    weighed(289);
    env.writeIni("登录", "开发票", "1");
    taxsim::SimulatorThread tax;
    const std::string asked = "00001234,3200174130";
    killedDuringThePrint(289, hestova::invoice::kPrintingType, asked);
    // The stopped program's session is not pinged; the programs are taken to keep theirs awake every 2 s,
    // so that one idle for 5 s is a stopped program's. It takes the voucher once the server has ended
    // the killed program's session.
    zv::odbc::Connection stopped = env.database.connect();
    ASSERT_EQ(stopped.queryText("select get_lock(concat(database(),'/settle/一分厂/289'),?)",
                                {static_cast<qint64>(zv::scaledWait(30))}),
              "1");
    const std::string session = stopped.queryText("select connection_id()");
    const QString host = QString::fromStdString(env.admin.queryText(
        "select substring_index(host,':',1) from information_schema.processlist where id=?", {session}));
    const zv::odbc::SessionLiveness usual = zv::odbc::Connection::liveness();
    zv::odbc::SessionLiveness quick = usual;
    quick.keepAwake = std::chrono::milliseconds(2000);
    zv::odbc::Connection::setLiveness(quick);
    const std::shared_ptr<void> restore(nullptr, [&](void*) { zv::odbc::Connection::setLiveness(usual); });
    const auto idleFor = [&] {
        return std::stoi(env.admin.queryText(
            "select coalesce(max(time),0) from information_schema.processlist where id=?", {session}));
    };
    const QString told = "该凭证的发票（00001234,3200174130）正在开具：李结算，终端11:22:33:44:55:66，" +
                         markStarted(289) + "开始。发票存入凭证之前，不能为该凭证再开发票！\n";
    const QString lapsed =
        "以后再试：这个连接一直空闲的话，服务器到那时会结束它；关闭那里的程序可以更早结束等待。";
    const struct {
        const char* name;
        const char* renewed; // the lease, SQL
        bool idlePastPings;
        std::function<QString(const QString& at)> text;
    } cases[] = {
        {"lease fresh", "now()", false,
         [&](const QString& at) {
             return told + "该终端的程序仍在处理这次开票（数据库中来自" + host + "的连接占用该凭证），请在" +
                    at + "以后再试；那里的程序运行期间这个时间会推后，关闭那里的程序可以更早结束等待。";
         }},
        {"lease lapsed, session used lately", "now() - interval 5 minute", false,
         [&](const QString& at) {
             return told + "该终端的程序从" + leaseRenewed(289) + "起没有回应，但数据库中仍有一个来自" +
                    host +
                    "的连接占用该凭证（那里可能有操作员正在处理该凭证，也可能那里的程序停住了），请在" + at +
                    lapsed;
         }},
        {"lease lapsed, session idle past two pings", "now() - interval 5 minute", true,
         [&](const QString& at) {
             return told + "该终端的程序从" + leaseRenewed(289) + "起没有回应，但数据库中仍有一个来自" +
                    host + "的连接占用该凭证（那里的程序可能停住了），请在" + at + lapsed;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from foodin_issuing");
        leased(289, hestova::invoice::kPrintingType, asked, c.renewed);
        stopped.queryText("select 1");
        const auto idleDeadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(30));
        while (c.idlePastPings && idleFor() < 5 && std::chrono::steady_clock::now() < idleDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto window = open(289);
        dialogs.expectMessage("");
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        ASSERT_FALSE(dialogs.shown().empty());
        const QString shown = dialogs.shown().back().text;
        const QString at = shown.section("请在", 1).section("以后", 0, 0);
        EXPECT_EQ(shown.toStdString(), c.text(at).toStdString());
        if (at.isEmpty()) {
            ADD_FAILURE() << "no time told";
            continue;
        }
        // The time told is when the session ends while it stays idle (whole seconds on both sides).
        const std::string late = env.admin.queryText(
            "select timestampdiff(second,now() - interval time second + interval ? second,?) from "
            "information_schema.processlist where id=?",
            {static_cast<qint64>(usual.serverIdleEnd.count()), at.toStdString(), session});
        EXPECT_LE(std::abs(std::stoi(late)), 2) << late;
    }
    EXPECT_EQ(stored("group_concat(类型)", 289, "foodin_verify"), "开票中");
    EXPECT_TRUE(tax.simulator().issued().empty());
}

// Another terminal records the same invoice on voucher 295 at the same instant, its record step not
// committed yet: the clerk's record waits for it, sees it and keeps the invoice apart.
TEST_F(KilledDuringThePrint, AnInvoiceRecordedElsewhereAtTheSameInstantIsNotRecordedAgain) {
    env.writeIni("登录", "开发票", "1");
    weighed(294);
    weighed(295, {{"流程号", 4}, {"开票状态", 1}});
    killedDuringThePrint(294, hestova::invoice::kPrintingType, "00000701,3200174130");
    const std::string program = DM->ado.queryText("select connection_id()");
    const hestova::invoice::InvoiceStep recording{
        {hestova::qv("一分厂"), 295}, {}, hestova::invoice::InvoiceNumber{"3200174130", "00000701"}};
    zv::odbc::Connection otherTerminal = env.database.connect();
    std::optional<zv::odbc::NamedLock> recordsIt;
    recordsIt.emplace(otherTerminal, hestova::invoice::stepPolicy(recording).serializeOn,
                      std::chrono::seconds(1));
    zv::odbc::Transaction step(otherTerminal);
    otherTerminal.exec("update foodin set 发票号=?,发票代码=?,开票状态=2 where 分厂='一分厂' and 凭证号=295",
                       {"00000701", "3200174130"});
    std::atomic<bool> pressed = false;
    std::thread commits([&] {
        zv::odbc::Connection watcher = env.database.connect();
        while (!pressed && watcher.queryText("select count(*) from information_schema.processlist where "
                                             "id=? and state='User lock'",
                                             {program}) == "0")
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step.commit();
        recordsIt.reset();
    });
    auto window = open(294);
    dialogs.expectMessage(interruptedQuestion(294, "发票00000701（代码3200174130）", false), IDYES)
        .expectMessage(
            "发票00000701（代码3200174130）已经开出，但是没有存入凭证294：凭证295已经存入了这张发票，"
            "同一张发票不能存入两张凭证。这张发票已经记入凭证294的打印记录（重复开票），请在开票软件"
            "中核对它开给了哪张凭证。");
    window->btnConfirm->click();
    pressed = true;
    commits.join();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 294), "3/0/");
    EXPECT_EQ(stored("concat(开票状态,'/',发票号)", 295), "2/00000701");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 294, "foodin_verify"),
              "重复开票/00000701,3200174130");
}

// A program of another computer that shares the program folder keeps the mark step of voucher 296 in
// the file, its session's mark free and its lease fresh, as when it answered and let go of the step
// while this program read the file: a fresh lease of another program is never finished. The step stays
// in the file, the mark with its lease, and the clerk is turned away as from any mark in the works.
TEST_F(KilledDuringThePrint, AStepOfAnotherProgramWhoseLeaseIsFreshIsNeverFinished) {
    env.writeIni("登录", "开发票", "1");
    weighed(296);
    const std::string asked = "00001234,3200174130";
    killedDuringThePrint(296, hestova::invoice::kPrintingType, asked);
    leased(296, hestova::invoice::kPrintingType, asked, "now()");
    const hestova::invoice::InvoiceStep step{{hestova::qv("一分厂"), 296},
                                             {hestova::invoice::kPrintingType, QString::fromStdString(asked),
                                              kOtherTerminal, "李结算", markStarted(296)}};
    hestova::CheckedSave::Written values = step.written();
    values.insert("会话标记", QUuid::createUuid().toString(QUuid::WithoutBraces)); // free
    hestova::UnresolvedSaves& store = hestova::UnresolvedSaves::ofProgram();
    const hestova::UnresolvedSave kept{hestova::invoice::kStepKind, values,
                                       QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       "another-" + hestova::UnresolvedSaves::thisProgram()};
    store.remember(kept);
    auto window = open(296);
    dialogs.expectMessage("");
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_TRUE(dialogs.shown().front().text.startsWith("该凭证的发票（00001234,3200174130）正在开具"))
        << dialogs.shown().front().text.toStdString();
    EXPECT_EQ(stored("group_concat(类型)", 296, "foodin_verify"), "开票中");
    EXPECT_EQ(stored("程序", 296, "foodin_issuing"), "another-program");
    EXPECT_EQ(store.of(hestova::invoice::kStepKind).size(), 1u);
    store.forget(kept.id);
}

// The program that set the mark renews its lease while the clerk's question is open: whatever the
// clerk answers, the mark stays its own and nothing is recorded or taken back.
TEST_F(KilledDuringThePrint, OwnerAnsweringDuringTheQuestionKeepsItsMark) {
    env.writeIni("登录", "开发票", "1");
    taxsim::SimulatorThread tax;
    for (const int answer : {IDYES, zv::forms::IDNO}) {
        SCOPED_TRACE(answer);
        weighed(288);
        killedDuringThePrint(288, hestova::invoice::kPrintingType, "00001234,3200174130");
        leased(288, hestova::invoice::kPrintingType, "00001234,3200174130", "now() - interval 5 minute");
        auto window = open(288);
        hestova::testing::WhileTheBoxIsOpen renewing(
            "凭证288的发票00001234（代码3200174130）开具时程序中断了",
            [&] { env.admin.exec("update foodin_issuing set 租约=now() where 凭证号=288"); });
        dialogs.expectMessage("", answer)
            .expectMessage(
                "凭证288的发票00001234（代码3200174130）：设置开票标记的程序（终端11:22:33:44:55:66）"
                "刚才又有了回应，这张发票仍由它开具，本次没有改动。");
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 288), "3/0/");
        EXPECT_EQ(stored("group_concat(类型)", 288, "foodin_verify"), "开票中");
        EXPECT_EQ(stored("程序", 288, "foodin_issuing"), "another-program");
        EXPECT_TRUE(tax.simulator().issued().empty());
        EXPECT_TRUE(hestova::UnresolvedSaves::ofProgram().of("发票/foodin").empty());
        clearVouchers();
    }
}

// The invoicing software's call fails once the request may have left: the invoice may still come out,
// so the mark stays the program's and the clerk is told so in one box.
TEST_F(Invoicing, FailureAfterTheRequestMayHaveLeftKeepsTheMark) {
    weighed(291);
    const hestova::invoice::InvoiceIssue issue{
        {hestova::qv("一分厂"), 291},
        {"3200174130", "00000501"},
        "结算2",
        {},
        false,
        []() -> std::optional<hestova::invoice::InvoiceNumber> { throw std::runtime_error("call failed"); },
        [](const hestova::invoice::InvoiceNumber&) {
            return QString();
        }};
    dialogs.expectMessage("");
    EXPECT_FALSE(hestova::invoice::issueInvoice(issue));
    EXPECT_EQ(dialogs.pending(), 0u);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(
        dialogs.shown().front().text.contains("发票00000501（代码3200174130）可能已经开出，也可能没有"))
        << dialogs.shown().front().text.toStdString();
    EXPECT_EQ(stored("concat(流程号,'/',开票状态)", 291), "3/0");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 291, "foodin_verify"),
              "开票中/00000501,3200174130");
    EXPECT_EQ(stored("程序", 291, "foodin_issuing"), hestova::invoice::programId());
}

// The network invoicing software answers the request only after the program stopped waiting: the
// outcome is unknown, so the mark stays and nothing is issued again; at the next press the software's
// number moved past the one asked is told as a hint, and the clerk's 是 records that invoice.
TEST_F(Invoicing, ElectronicAnswerAfterTheWaitKeepsTheMarkUntilTheSoftwareTells) {
    weighed(284);
    std::atomic<bool> clerkTold = false;
    zv::netinvoice::ServiceOptions options = fromNumber("00000001");
    options.log = [&](const std::string& line) {
        if (line.rfind("INVOICE issued", 0) != 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(60));
        while (!clerkTold && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    zv::netinvoice::SimulatorThread service(options);
    const auto invoiceRequests = [&] {
        const auto requests = service.service().requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& request) { return request.service == "INVOICE"; });
    };
    auto window = open(284);
    // Long enough for the query of the current number to be answered, short for the test.
    ::setenv("ZV_NETINVOICE_TIMEOUT_MS", std::to_string(zv::scaledWait(2000)).c_str(), 1);
    {
        const QString pending =
            QString("网络开票软件没有应答：电子发票00000001（代码") + kCode +
            "）可能已经开具，也可能没有。该凭证的开票挂在网络开票软件上，发票存入凭证之前不会"
            "为它再开票。请查看网络开票软件，再点击确认：程序会先向网络开票软件核对这张发票。";
        hestova::testing::WhileTheBoxIsOpen told(pending, [&] { clerkTold = true; });
        dialogs.expectMessage(pending);
        window->btnConfirm->click();
    }
    ::unsetenv("ZV_NETINVOICE_TIMEOUT_MS");
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(发票号,''))", 284), "3/0/");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 284, "foodin_verify"),
              std::string("电子开票中/00000001,") + kCode);
    // The program lives: the mark stays its own.
    env.admin.exec("update foodin_issuing set 租约='2000-01-01' where 凭证号=284");
    EXPECT_TRUE(becomes("select count(*) from foodin_issuing where 凭证号=284 and 租约>'2000-01-01'"));

    window->edtValue->setText("284");
    window->btnfind->click();
    dialogs.expectMessage("", IDYES);
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    ASSERT_FALSE(dialogs.shown().empty());
    const QString question = dialogs.shown().back().text;
    EXPECT_TRUE(question.startsWith("凭证284的发票00000001（代码" + QString(kCode) +
                                    "）开具时没有得到开票软件的答复，没有存入凭证（"))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith(movedOn("本终端的网络开票软件", "00000002", kCode) +
                                  "请查看本终端的开票软件和打印出的发票：这张开给张三、金额" +
                                  kElectronicAmount + "元的发票开出来了吗？\n“是”：把发票00000001（代码" +
                                  kCode +
                                  "）存入凭证284；“否”：撤销这次开票，再为该凭证开票；“取消”：暂不处理。"))
        << question.toStdString();
    EXPECT_EQ(invoiceRequests(), 1);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',发票号)", 284), "4/2/00000001");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 284, "foodin_verify"),
              std::string("开票/00000001,") + kCode);
}

// The lock of a voucher whose mark is this program's own is held by the session this program lost, not
// by another terminal: the clerk is told so.
TEST_F(Invoicing, OwnMarkUnderATakenLockTellsOfTheLostConnection) {
    weighed(287);
    const std::string asked = std::string("00000001,") + kCode;
    env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                   "('一分厂',?,287,'电子开票中',?,'王结算',now())",
                   {kMac, asked});
    env.admin.exec(
        "insert into foodin_issuing(分厂,凭证号,类型,打印字符串,MAC,程序,原发票号,原发票代码,原开票状态,"
        "租约) values ('一分厂',287,'电子开票中',?,?,?,'','',0,now())",
        {asked, kMac, hestova::invoice::programId()});
    zv::odbc::Connection lostSession = env.database.connect();
    lostSession.queryText("select get_lock(concat(database(),'/settle/一分厂/287'),0)");
    dialogs.expectMessage(
        QString("与数据库的连接中断过，服务器还没有结束本程序断开的连接，该凭证仍被它占用（发票"
                "00000001（代码") +
        kCode +
        "）由本程序开具，还没有核对），本次没有开票。请稍后再试：程序会先核对这张发票，不会重复开票。");
    open(287)->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("group_concat(类型)", 287, "foodin_verify"), "电子开票中");
}

// The voucher is sent back to weighing by another terminal while its invoice prints: the invoice that
// came out is recorded in the voucher all the same, and the clerk told that it is not settled.
TEST_F(Invoicing, InvoiceOfAVoucherSentBackMeanwhileIsRecorded) {
    env.writeIni("登录", "开发票", "1");
    weighed(290);
    taxsim::Options options;
    options.firstNumber = "1234";
    options.log = [&](const std::string& line) {
        if (line.rfind("printed invoice", 0) == 0)
            env.admin.exec("update foodin set 流程号=2,是否重新皮重='批准' where 凭证号=290");
    };
    taxsim::SimulatorThread tax(options);
    auto window = open(290);
    dialogs.expectMessage("请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。", IDYES)
        .expectMessage(
            "发票00001234（代码3200174130）已经打印，已经存入凭证290；凭证290已经不在等待结算的流程"
            "（其他终端把它退回了称重，或者已经结算），本次没有结算。");
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',flag1,'/',发票号,'/',coalesce(结算员,''))", 290),
              "2/2/1/00001234/");
    EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 290, "foodin_verify"),
              "结算2/00001234,3200174130");
    EXPECT_TRUE(hestova::UnresolvedSaves::ofProgram().of("发票/foodin").empty());
}

TEST_F(Invoicing, OnlyTheSessionBranchConfirmsAndOnlyWithTheRight) {
    weighed(220, {}, "二分厂");
    auto other = open(220, "二分厂");
    dialogs.expectMessage("缺省的分厂和该记录的分厂不一致！");
    other->btnConfirm->click();
    EXPECT_EQ(env.admin.queryText("select concat(流程号,'/',开票状态) from foodin where 凭证号=220"), "3/0");

    env.main->LoginName = "nobody";
    EXPECT_TRUE(open(220, "二分厂")->btnConfirm->isHidden());
}

TEST_F(Invoicing, ListShowsWaitingVouchersAndOpensASingleHitOnce) {
    weighed(230);
    weighed(231, {{"流程号", 4}, {"开票状态", 1}});
    weighed(232, {{"流程号", 4}, {"开票状态", 2}});
    weighed(233, {{"流程号", 4}, {"开票状态", 0}});
    weighed(234, {}, "二分厂");
    TfmRKFP1 list(env.main.get());
    EXPECT_EQ(zv::forms::emptyText(list.dbgrid1), "没有数据");
    list.show(); // finds two: no window opens
    EXPECT_EQ(list.vouchers().recordCount(), 2);
    list.edtCorp->setCurrentText("所有");
    list.actFindExecute();
    EXPECT_EQ(list.vouchers().recordCount(), 3);

    // One hit opens the invoicing window; closing it refreshes the list without opening it again.
    list.edtCorp->setCurrentText("一分厂");
    list.edtValue->setText("231");
    dialogs.expectModal("TfmRKFP2", [&](QDialog& window) {
        EXPECT_EQ(static_cast<TfmRKFP2&>(window).VoucherNo, "231");
        window.reject();
        return 0;
    });
    list.actFindExecute();
    EXPECT_EQ(list.ReturnedFromInvoice, 0);
    EXPECT_EQ(dialogs.pending(), 0u);
}

// The window shows a voucher waiting for its invoice; the clerk's search, typed and sent with Enter,
// finds nothing: the voucher is gone from the window, and 确认, disabled, takes no click (one waiting
// behind the search included), no key and no trigger. Only a search that names it brings it back.
TEST_F(Invoicing, ASearchThatFindsNothingLeavesNoVoucherInTheWindow) {
    weighed(270);
    env.admin.exec("insert into foodin_verify(分厂,凭证号,MAC,类型,打印字符串,打印人,打印时间) "
                   "values ('一分厂',270,?,'凭证1','打印了','王过磅',now())",
                   {kMac});
    weighed(271, {{"流程号", 4}, {"开票状态", 2}, {"发票号", "00000005"}, {"姓名", "李四"}});
    zv::netinvoice::SimulatorThread service;
    const std::pair<const char*, const char*> misses[] = {
        {"凭证号", "271"}, {"凭证号", "27O"}, {"姓名", "李四"}};
    for (const auto& [condition, value] : misses) {
        SCOPED_TRACE(value);
        auto window = open(270);
        ASSERT_EQ(window->field("edtPZH")->text(), "270");
        ASSERT_NE(window->panel->memoZJchar->toPlainText(), "");
        ASSERT_TRUE(window->btnConfirm->isEnabled());
        window->edtCondition->setCurrentText(condition);
        zv::forms::testing::commitText(window->edtValue, value);
        dialogs.expectMessage("提示：没有该凭证号或者该凭证号已经结算！");
        QCoreApplication::postEvent(window->edtValue,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        const QPoint centre = window->btnConfirm->rect().center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                window->btnConfirm,
                new QMouseEvent(type, centre, window->btnConfirm->mapToGlobal(centre), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_FALSE(window->btnConfirm->isEnabled());
        expectNoVoucherShown(*window);

        QTest::mouseClick(window->btnConfirm, Qt::LeftButton);
        QTest::keyClick(window->btnConfirm, Qt::Key_Space);
        QTest::keyClick(window.get(), Qt::Key_Return);
        window->actConfirm->trigger();
        QTest::mouseClick(window->btnPZLook, Qt::LeftButton);
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_TRUE(service.service().requests().empty());
        EXPECT_EQ(stored("concat(流程号,'/',开票状态)", 270), "3/0");

        window->edtCondition->setCurrentText("凭证号");
        window->edtValue->clear();
        QTest::keyClicks(window->edtValue, "270");
        QTest::keyClick(window->edtValue, Qt::Key_Return);
        EXPECT_EQ(window->field("edtPZH")->text(), "270");
        EXPECT_TRUE(window->btnConfirm->isEnabled());
    }
}

// Searched by the name of a seller already invoiced, the window finds another waiting seller whose
// name holds it; searched by nothing, the first waiting voucher: it says which voucher it shows before
// 确认 can invoice it. After an invoice the emptied field sent with Enter is such a search.
TEST_F(Invoicing, OwnSearchTellsWhichVoucherItShowsUnlessNamedExactly) {
    expectSearchesTellWhichVoucherIsShown([&](int number) { return open(number); });

    zv::netinvoice::SimulatorThread service;
    auto window = open(283);
    search(*window, "凭证号", "282");
    window->btnConfirm->click();
    EXPECT_EQ(stored("开票状态", 282), "2");
    EXPECT_EQ(window->edtValue->text(), "");
    const std::size_t before = dialogs.shown().size();
    dialogs.expectMessage(""); // any text: compared with the voucher shown below
    QTest::keyClick(window->edtValue, Qt::Key_Return);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(window->actConfirm->isEnabled());
    ASSERT_EQ(dialogs.shown().size(), before + 1);
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              shownUnnamed("没有输入查询内容，", 2, window->VoucherNo, window->field("edtXM")->text())
                  .toStdString());
}

// The list's search that finds one voucher opens it at once; a box names it first unless the clerk
// named exactly it.
TEST_F(Invoicing, ListSingleHitNotNamedExactlyIsToldAsItOpens) {
    weighed(280, {{"流程号", 4}, {"开票状态", 2}, {"发票号", "00000005"}});
    weighed(281, {{"姓名", "张三丰"}});
    TfmRKFP1 list(env.main.get());
    list.show();
    struct Case {
        const char* condition;
        const char* value;
        QString told; // "" nothing
    };
    const Case cases[] = {
        {"姓名", "张三", shownUnnamed("按姓名“张三”", 1, "281", "张三丰")},
        {"姓名", " ", shownUnnamed("没有输入查询内容，", 1, "281", "张三丰")},
        {"姓名", "张三丰", ""},
        {"凭证号", "281", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        list.edtCondition->setCurrentText(c.condition);
        list.edtValue->setText(c.value);
        if (!c.told.isEmpty())
            dialogs.expectMessage(c.told);
        dialogs.expectModal("TfmRKFP2", [](QDialog& window) {
            EXPECT_EQ(static_cast<TfmRKFP2&>(window).VoucherNo, "281");
            window.reject();
            return 0;
        });
        list.btnFind->click();
        EXPECT_EQ(dialogs.pending(), 0u);
    }
}

TEST_F(Invoicing, OwnSearchFindsOnlyTheBranchNamed) {
    weighed(240);
    weighed(241, {}, "二分厂");
    auto window = open(240);
    expectSearchOfTheNamedBranchOnly(*window, 240, "二分厂", 241);
}

// The invoicing actions ask for the invoicing program of the route first: the tax-control one when
// [登录] 开发票 is "1", else the network client.
TEST_F(Invoicing, RibbonChecksTheInvoicingProgramOfTheRoute) {
    env.admin.exec("delete from foodin");
    QAction* invoice = env.main->dxRibbon1->action("actRKFP");
    QAction* voidInvoice = env.main->dxRibbon1->action("actRKTP");
    const QString taxSoftware = "请先启动税控开票软件并设置成联动开票。";
    const QString netClient = "请先启动网络开票软件并以开票员登录。";
    const auto opensList = [&] {
        dialogs.expectModal("TfmRKFP1", [](QDialog& list) {
            EXPECT_EQ(list.windowTitle(), "入库开票");
            return 0;
        });
    };
    env.writeIni("登录", "开发票", "");
    dialogs.expectMessage(netClient);
    invoice->trigger();
    dialogs.expectMessage(taxSoftware);
    voidInvoice->trigger();

    QProcess client;
    client.start(NETINVOICE_CLIENT, {"--data", registry->filePath("netinvoice")});
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(zv::testing::waitUntilExecuted(client.processId(), NETINVOICE_CLIENT));
    opensList();
    invoice->trigger();
    env.writeIni("登录", "开发票", "1");
    dialogs.expectMessage(taxSoftware);
    invoice->trigger();

    {
        // The tax-control software found by its name in any letter case.
        const zv::testing::RunningProgram taxCom("TAXCOM.EXE");
        opensList();
        invoice->trigger();
        voidInvoice->trigger(); // nothing more
    }
    client.terminate();
    ASSERT_TRUE(client.waitForFinished());
    env.writeIni("登录", "开发票", "0");
    dialogs.expectMessage(netClient);
    invoice->trigger();
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
