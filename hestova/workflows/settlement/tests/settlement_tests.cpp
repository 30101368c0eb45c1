// The settlement of a weighed inbound voucher: the list, the window, the settlement voucher and the
// purchase invoice through the registered invoice control and the tax software simulator.
#include "CheckedSave.h"
#include "ClerkTest.h"
#include "InvoiceSupport.h"
#include "OtherTerminalSave.h"
#include "SettledVoucherPanel.h"
#include "TDM.h"
#include "TfmRKJS1.h"
#include "TfmRKJS2.h"
#include "TfmWait.h"
#include "UnresolvedSaves.h"
#include "taxsim/SimulatorThread.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using hestova::OpenedFromList;
using hestova::VoucherKey;
using hestova::workflows::TfmRKJS1;
using hestova::workflows::TfmRKJS2;
using zv::forms::IDNO;
using zv::forms::IDYES;

// Shown when the confirmed voucher is not waiting to be settled, both for a voucher already
// settled by someone else and for an approved reprint that has been used up.
const QString kNotWaiting = "提示：没有该凭证号或者该凭证号已经结算！";
// The check box the clerk answers before each invoice, naming the simulator's current number
// padded to eight digits (firstNumber "1234" shows as 00001234) and the invoice code.
const QString kCheckNumber = "请检查当前票号是：00001234，代码是：3200174130 么？如果是，请继续。";

// Fixture shared by every settlement test: one program start per suite, then a cleared print
// record and invoice mode for each test.
class Settlement : public hestova::testing::ClerkTest {
protected:
    // Runs once for the suite, so all tests share the started program and print into its PDF
    // folder; env.printedText() reads what landed there.
    static void SetUpTestSuite() {
        startProgram("settlement", {QUILLARY_LIBRARY});
        environment->printIntoPdfFolder();
    }

    // Parameter 1101 at "0" is the default: the confirm button reads "确认并打印发票" and an invoice goes
    // through the tax software. Tests that want the settlement voucher set it to "1". clearPrinted
    // keeps one test's prints out of the next one's printedText.
    Settlement() {
        env.clearPrinted();
        parameters({{1101, "0"}});
    }

    // Writes each code/value pair into sysvexo straight through the admin connection, so the
    // change takes effect for the program's next read without a restart.
    void parameters(const std::map<int, const char*>& values) {
        for (const auto& [code, value] : values)
            env.admin.exec("update sysvexo set content=? where code=?", {value, code});
    }

    // Opens the settlement window the way the list does; branch defaults to the session's own
    // branch, so passing another branch exercises the branch check.
    std::unique_ptr<TfmRKJS2> open(int number, const char* branch = "一分厂") {
        auto window = std::make_unique<TfmRKJS2>(env.main.get(), VoucherKey{branch, number}, OpenedFromList);
        window->show();
        return window;
    }

    // The tax software offering `firstNumber` ("" none) as its current invoice.
    std::unique_ptr<taxsim::SimulatorThread> taxSoftware(taxsim::Behaviour behaviour = {},
                                                         const char* firstNumber = "1234") {
        // An empty firstNumber makes the simulator report no current invoice, which
        // WithoutCurrentInvoiceNothingIsPrinted relies on.
        taxsim::Options options;
        options.firstNumber = firstNumber;
        options.behaviour = behaviour;
        return std::make_unique<taxsim::SimulatorThread>(options);
    }
};

// Full invoice path: the check box is confirmed, the window closes, and the voucher, its key row
// and its verify row all record the settlement.
TEST_F(Settlement, InvoiceSettlesSealsAndMarksForUpload) {
    weighed(101);
    const auto tax = taxSoftware();
    auto window = open(101);
    EXPECT_EQ(window->btnConfirm->text(), "确认并打印发票");
    // The net weight 20,345 kg appears on the invoice as 20.345, the kilogram figure divided by
    // 1000. The paid 24,068.14 equals 20.345 × 1183 = 24068.135, rounded to cents.
    EXPECT_EQ(window->field("edtJZ")->text(), "20,345");
    EXPECT_EQ(window->field("edtYFK")->text(), "24,068.14");

    dialogs.expectMessage(kCheckNumber, IDYES);
    window->btnConfirm->click();
    EXPECT_FALSE(window->isVisible());
    // 流程号 moves from 3 (weighed) to 4. 开票状态 2 marks an invoice; the settlement-voucher tests
    // expect 1 instead.
    const std::pair<const char*, const char*> columns[] = {
        {"发票号", "00001234"}, {"发票代码", "3200174130"}, {"开票状态", "2"}, {"flag1", "1"},
        {"流程号", "4"},        {"结算员", "王结算"},       {"结算MAC", kMac}};
    for (const auto& [column, value] : columns)
        EXPECT_EQ(stored(column, 101), value) << column;
    EXPECT_NE(stored("结算时间", 101), "");
    // A non-empty 密码4 in foodin_key is the seal written with the settlement; the refused and
    // taken-back cases require it to stay empty.
    EXPECT_NE(stored("密码4", 101, "foodin_key"), "");
    EXPECT_EQ(stored("concat(类型,'/',打印字符串,'/',打印人)", 101, "foodin_verify"),
              "结算2/00001234,3200174130/王结算");

    // The simulator records each invoice it issued, so counting them shows whether the program
    // reached the print at all.
    const std::vector<taxsim::Invoice> issued = tax->simulator().issued();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0].number, "00001234"); // as the voucher keeps it
    ASSERT_EQ(issued[0].items.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> item = issued[0].items[0];
    // Items are name/value pairs in no fixed order, so the test searches for each pair instead of
    // indexing.
    EXPECT_NE(std::find(item.begin(), item.end(), std::pair<std::string, std::string>{"num", "20.345"}),
              item.end());
    EXPECT_NE(std::find(item.begin(), item.end(), std::pair<std::string, std::string>{"cash", "24068.14"}),
              item.end());
}

// A print error from the tax software must roll back everything: no stamps, flow still 3, no
// verify row and no seal.
TEST_F(Settlement, RefusedInvoiceLeavesTheVoucherAsItWas) {
    weighed(102);
    taxsim::Behaviour failing;
    // The simulator fails the print with this code, and the program shows it in its error box as
    // "错误号: 35".
    failing.failCode = 35;
    const auto tax = taxSoftware(failing);
    auto window = open(102);
    dialogs.expectMessage(kCheckNumber, IDYES).expectMessage("错误号: 35 无可用发票");
    window->btnConfirm->click();
    EXPECT_TRUE(window->isVisible());
    for (const char* column : {"结算时间", "结算员", "结算MAC", "发票号"})
        EXPECT_EQ(stored(column, 102), "") << column;
    EXPECT_EQ(stored("流程号", 102), "3");
    EXPECT_EQ(stored("flag1", 102), "0");
    EXPECT_EQ(stored("count(*)", 102, "foodin_verify"), "0");
    EXPECT_EQ(stored("密码4", 102, "foodin_key"), "");

    // The clerk declines the number the control reports: nothing is printed or written either.
    tax->simulator().setBehaviour({});
    // Searching again redisplays voucher 102 without its name typed, then re-enables confirm;
    // answering IDNO at the number check must stop before any invoice or write.
    dialogs.expectMessage(shownUnnamed(102)).expectMessage(kCheckNumber, IDNO);
    window->btnfind->click(); // enables the confirmation again
    window->btnConfirm->click();
    EXPECT_TRUE(tax->simulator().issued().empty());
    EXPECT_EQ(stored("结算员", 102), "");
}

// With no current invoice reported, the read fails with code 0 and the voucher stays at flow 3
// with no settler.
TEST_F(Settlement, WithoutCurrentInvoiceNothingIsPrinted) {
    weighed(103);
    const auto tax = taxSoftware({}, "");
    auto window = open(103);
    dialogs.expectMessage("读取当前票号不成功: 0");
    window->btnConfirm->click();
    EXPECT_EQ(stored("流程号", 103), "3");
    EXPECT_EQ(stored("结算员", 103), "");
}

// PrintInvoice mode 2 issues an invoice and mode 3 reverses the stored one, asking first about the
// number being voided. Each returns 1 on success.
TEST_F(Settlement, RedInvoiceVoidsTheIssuedOne) {
    weighed(104, {{"流程号", 4}});
    const auto tax = taxSoftware({}, "00001234");
    dialogs.expectMessage(kCheckNumber, IDYES);
    ASSERT_EQ(fmWait->PrintInvoice("104", "一分厂", 2), 1);
    dialogs.expectMessage("您要退的票号是：00001234，代码是：3200174130,确定么？", IDYES)
        .expectMessage("请检查当前票号是：00001235，代码是：3200174130 么？如果是，请继续。", IDYES);
    // The red invoice takes the next number, 00001235, which the voucher then keeps; status stays
    // 2.
    EXPECT_EQ(fmWait->PrintInvoice("104", "一分厂", 3), 1);
    const std::vector<taxsim::Invoice> issued = tax->simulator().issued();
    ASSERT_EQ(issued.size(), 2u);
    // Type 2 on the second issued invoice is the reversal, and it carries the voided number and
    // code.
    EXPECT_EQ(issued[1].type, 2);
    EXPECT_EQ(issued[1].reversedNumber, "00001234");
    EXPECT_EQ(issued[1].reversedCode, "3200174130");
    EXPECT_EQ(stored("发票号", 104), "00001235");
    EXPECT_EQ(stored("开票状态", 104), "2");

    // A voucher that never had an invoice cannot be reversed: the call returns -1 after telling
    // the clerk.
    weighed(105);
    dialogs.expectMessage("该凭证号没有开过票！");
    EXPECT_EQ(fmWait->PrintInvoice("105", "一分厂", 3), -1);
}

// Markup characters in the buyer name must reach the tax software unchanged. An approved reprint
// is recorded as "结算复打2", while 是否重打结算 is not touched by PrintInvoice itself.
TEST_F(Settlement, EscapedNameAndReprintRequestOnTheInvoice) {
    weighed(106, {{"姓名", "A&B <C>"}, {"是否重打结算", "批准"}});
    const auto tax = taxSoftware();
    dialogs.expectMessage(kCheckNumber, IDYES);
    EXPECT_EQ(fmWait->PrintInvoice("106", "一分厂", 2), 1);
    ASSERT_EQ(tax->simulator().issued().size(), 1u);
    EXPECT_EQ(tax->simulator().issued()[0].buyer.at(0).second, "A&B <C>");
    EXPECT_EQ(stored("类型", 106, "foodin_verify"), "结算复打2");
    EXPECT_EQ(stored("是否重打结算", 106), "批准"); // left to the caller
}

TEST_F(Settlement, SettlementVoucherPrintsOrLeavesTheVoucherUnsettled) {
    // Settlement-voucher mode: the report is printed instead of an invoice, and status becomes 1
    // rather than 2.
    parameters({{1101, "1"}});
    weighed(110);
    auto window = open(110);
    EXPECT_EQ(window->btnConfirm->text(), "确认并打印");
    window->btnConfirm->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(env.printedText().find("结算员：王结算"), std::string::npos) << env.printedText();
    EXPECT_EQ(stored("开票状态", 110), "1");
    EXPECT_EQ(stored("流程号", 110), "4");
    EXPECT_EQ(stored("flag1", 110), "1");
    EXPECT_EQ(stored("类型", 110, "foodin_verify"), "结算");

    weighed(111);
    const QString file = QDir(env.programFolder()).filePath("qz/print/结算凭证2.fr3");
    // Hiding the report template makes the print impossible. The settlement must then not be
    // stored, and the file is renamed back before the assertions so a failure cannot leave it
    // hidden.
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    auto second = open(111);
    dialogs.expectMessage("没有发现文件\"结算凭证2.fr3\"报表文件，请检查!");
    second->btnConfirm->click();
    QFile::rename(file + ".away", file);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(stored("流程号", 111), "3");
    EXPECT_EQ(stored("结算员", 111), "");
    EXPECT_EQ(stored("开票状态", 111), "0");
}

// A voucher weighed with a moisture it cannot hold, whose amounts came out negative, is not settled.
TEST_F(Settlement, NegativeAmountsAreNotSettled) {
    // Run once for each pricing mode; each mode names the negative figure it computes, the paid
    // amount for actual price and the payable amount for standard price.
    parameters({{1101, "1"}});
    const std::pair<const char*, const char*> modes[] = {
        {"实际单价", "实付款-12008237.44元是负数，不能结算！请检查该凭证的水分和单价。"},
        {"标准单价", "应付款-29755791.46元是负数，不能结算！请检查该凭证的水分和单价。"}};
    int number = 150;
    for (const auto& [mode, message] : modes) {
        SCOPED_TRACE(mode);
        env.main->PriceMode = mode;
        // The extreme moisture and moisture deduction drive the amounts below zero. ++number gives
        // each mode its own voucher.
        weighed(++number, {{"水分", 99999}, {"水扣量", 23996400}});
        auto window = open(number);
        dialogs.expectMessage(message);
        window->btnConfirm->click();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(stored("流程号", number), "3");
        EXPECT_EQ(stored("结算员", number), "");
        // Nothing is printed, so printedText reports zero files.
        EXPECT_EQ(env.printedText(), "printed 0 files");
    }
    // PriceMode lives on the shared main object, so it is restored for the later tests.
    env.main->PriceMode = "实际单价";
}

// The settlement voucher goes to the printer only once the settlement is stored with what marks the
// print; another terminal taking the voucher back before that leaves nothing printed, marked or
// stamped, and the clerk is told.
TEST_F(Settlement, SettlementVoucherIsPrintedOnlyForAStoredSettlement) {
    // With 1007 at "0" a ReportPreview dialog is expected. Its handler reads the database while
    // the print is under way, proving the settlement and verify row are stored before printing.
    // 1007 is set back to "1" after the click.
    parameters({{1101, "1"}, {1007, "0"}});
    weighed(112);
    auto window = open(112);
    dialogs.expectModal("ReportPreview", [&](QDialog&) {
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',结算员)", 112), "4/1/王结算");
        EXPECT_EQ(stored("类型", 112, "foodin_verify"), "结算");
        return 0;
    });
    window->btnConfirm->click();
    parameters({{1007, "1"}});
    EXPECT_FALSE(window->isVisible());

    weighed(113);
    auto second = open(113);
    {
        // While the object lives, another connection sends the voucher back to weighing with a
        // 1500 ms delay, so the update lands during the program's settlement. Leaving the block
        // ends it.
        const hestova::testing::OtherTerminalSave takingBack(
            env.database, "update foodin set 流程号=2,是否重新皮重='批准' where 分厂='一分厂' and 凭证号=113",
            {}, std::chrono::milliseconds(1500));
        dialogs.expectMessage("凭证113在结算时被其他终端退回了称重，已经不在等待结算的流程，本次没有结算！");
        second->btnConfirm->click();
    }
    // No expected dialog is left over, so the clerk was told exactly once.
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(结算员,''))", 113), "2/0/");
    EXPECT_EQ(stored("count(*)", 113, "foodin_verify"), "0");
    EXPECT_EQ(stored("密码4", 113, "foodin_key"), "");
    EXPECT_EQ(env.printedText(), "printed 0 files");
}

// A settlement print left unresolved by the program's version before prints were found by what their
// verify row holds (kept with the row's 编号 only): it is printed with its check number by the next
// settlement's check; a print table without 编号 cannot tell, and the clerk is told where to look.
TEST_F(Settlement, APrintLeftByTheEarlierVersionIsPrintedOrTold) {
    // Both cases seed a settled voucher with a verify row whose 编号 is recorded in the program's
    // unresolved-saves file. The second case renames 编号 so the row cannot be matched.
    parameters({{1101, "1"}});
    const struct {
        const char* name;
        int number;
        bool tableHasKey;
    } cases[] = {{"print table with 编号", 130, true}, {"print table without 编号", 131, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.clearPrinted();
        weighed(c.number);
        env.admin.exec(
            "update foodin set 流程号=4,开票状态=1,结算员='王结算' where 分厂='一分厂' and 凭证号=?",
            {c.number});
        env.admin.exec("insert into foodin_verify(分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) values "
                       "('一分厂',?,?,'结算','87654321','王结算',now())",
                       {kMac, c.number});
        // The verify row's generated 编号, written into the saved entry below as what the earlier
        // print is matched by.
        const std::string key = env.admin.queryText("select last_insert_id()");
        QFile file(hestova::UnresolvedSaves::ofProgram().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The entry's values are the voucher's branch, number and the row's 编号, under the kind
        // "结算/foodin" that the check reads.
        file.write(QString(R"({"saves":[{"id":"e%1","kind":"结算/foodin","values":{"分厂":"一分厂",)"
                           R"("凭证号":"%1","编号":"%2","卸车费标准":"","双联":"","复打":""}}]})")
                       .arg(c.number)
                       .arg(QString::fromStdString(key))
                       .toUtf8());
        file.close();
        if (!c.tableHasKey) {
            // Without a 编号 column the row cannot be matched, and the clerk is told to look the
            // voucher up instead.
            env.admin.exec("alter table foodin_verify change 编号 行号 int not null auto_increment");
            dialogs.expectMessage(
                QString("程序的上一个版本留下了凭证%1的一次结算凭证打印，没有核对是否已经结算。"
                        "请在凭证浏览中查看凭证%1：如果已经结算而结算凭证没有打印出来，请申请"
                        "重打结算凭证。")
                    .arg(c.number));
        }
        std::string found;
        // A matched earlier print is reported by throwing EarlierSaveFound with a description; an
        // unmatched one returns normally after the message.
        try {
            fmWait->FinishEarlierSettlementPrints();
        } catch (const hestova::EarlierSaveFound& earlier) {
            found = earlier.found().toStdString();
        }
        // The column is renamed back before any assertion, so the later tests see the table as
        // expected.
        if (!c.tableHasKey)
            env.admin.exec("alter table foodin_verify change 行号 编号 int not null auto_increment");
        EXPECT_EQ(dialogs.pending(), 0u);
        // In both cases the entry is removed, whether it was printed or only reported.
        EXPECT_TRUE(hestova::UnresolvedSaves::ofProgram().of("结算/foodin").empty());
        if (c.tableHasKey) {
            EXPECT_EQ(found, "凭证" + std::to_string(c.number) + "的结算，结算凭证已经打印");
            EXPECT_NE(env.printedText().find("87654321"), std::string::npos) << env.printedText();
        } else {
            EXPECT_EQ(found, "");
            EXPECT_EQ(env.printedText(), "printed 0 files");
        }
    }
}

// The settlement is stored before its voucher is printed: a print that fails is offered again at once,
// and a clerk who gives up leaves the paper to a settlement reprint request.
TEST_F(Settlement, FailedSettlementPrintIsOfferedAgain) {
    parameters({{1101, "1"}});
    // A plain file named spool blocks the print folder, making the print fail; removing it lets
    // the retry succeed.
    const QString spool = QDir(env.programFolder()).filePath("spool");
    const QString printAgain = "结算已经保存，但是结算凭证没有打印出来：";
    const auto printerFails = [&] {
        QFile inTheWay(spool); // a file where the print folder belongs
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    };
    const auto asked = [&] {
        return !dialogs.shown().empty() && dialogs.shown().back().text.startsWith(printAgain);
    };

    weighed(117);
    printerFails();
    // When the retry box appears the spool file is removed, so answering yes prints. The box text
    // varies, so the expected message is matched by "" and asked() checks its prefix.
    hestova::testing::WhileTheBoxIsOpen mended(printAgain, [&] { QFile::remove(spool); });
    auto window = open(117);
    dialogs.expectMessage("", IDYES);
    window->btnConfirm->click();
    EXPECT_TRUE(asked());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(env.printedText().find("结算员：王结算"), std::string::npos) << env.printedText();
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',是否重打结算)", 117), "4/1/否");
    EXPECT_EQ(stored("count(*)", 117, "foodin_verify"), "1");

    env.clearPrinted();
    weighed(118);
    printerFails();
    auto second = open(118);
    // Declining the retry leaves the settlement stored, flow 4 and status 1 with the settler, but
    // nothing printed; the window stays open.
    dialogs.expectMessage("", IDNO);
    second->btnConfirm->click();
    EXPECT_TRUE(asked());
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(second->isVisible());
    QFile::remove(spool);
    EXPECT_EQ(env.printedText(), "printed 0 files");
    EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',是否重打结算,'/',结算员)", 118), "4/1/否/王结算");
}

// The database server drops the program's connection once the invoice is printed: the settlement is
// stored whole, stamps and all, on the connection opened again.
TEST_F(Settlement, LostConnectionAfterThePrintStoresTheWholeSettlementOnANewConnection) {
    weighed(114);
    // The program's current server connection id; the log hook kills it when the simulator reports
    // the print, and a different id afterwards proves a reconnect.
    const std::string program = DM->ado.queryText("select connection_id()");
    taxsim::Options options;
    options.firstNumber = "1234";
    options.log = [&](const std::string& line) {
        if (line.rfind("printed invoice", 0) == 0)
            killProgramConnection(program);
    };
    taxsim::SimulatorThread tax(options);
    auto window = open(114);
    dialogs.expectMessage(kCheckNumber, IDYES);
    window->btnConfirm->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    // All stamps and the invoice number are present even though the connection was lost after the
    // print.
    EXPECT_NE(DM->ado.queryText("select connection_id()"), program);
    EXPECT_EQ(stored("concat(流程号,'/',coalesce(结算员,''),'/',coalesce(结算MAC,''),'/',发票号)", 114),
              "4/王结算/00:1A:2B:3C:4D:5E/00001234");
    EXPECT_EQ(stored("count(*)", 114, "foodin_verify"), "1");
}

// The shared check from the test support makes the voucher lock go away during the number check.
// The counter lambda lets it assert that no invoice was issued.
TEST_F(Settlement, LockLostWhileTheNumberIsCheckedStopsBeforeTheInvoice) {
    weighed(116);
    const auto tax = taxSoftware();
    auto window = open(116);
    expectLockLostWhileTheNumberIsChecked(*window, 116, "结算",
                                          [&] { return tax->simulator().issued().size(); });
    EXPECT_FALSE(window->isVisible());
}

// The tax software does not answer, or a restarted one fails the print its predecessor left: the clerk
// waits in a window that says what for and then reads, in one box, the control's own words beside its
// error number and that the invoice may still come out. The software may still print: the mark stays.
TEST_F(Settlement, SilentTaxSoftwareIsToldInWords) {
    {
        // While this object lives the wait window is shown with its text on the progress bar, and
        // it closes when the object goes out of scope.
        const hestova::invoice::WaitingForInvoicing waiting("正在等待开票软件打印发票……");
        EXPECT_TRUE(fmWait->isVisible());
        EXPECT_EQ(fmWait->pgb->text(), "正在等待开票软件打印发票……");
    }
    EXPECT_FALSE(fmWait->isVisible());

    taxsim::Behaviour silent;
    silent.silent = true;
    taxsim::Behaviour restarted;
    restarted.failCode = 57;
    // A silent simulator times out with code 258; a restarted one fails with 57. Both produce one
    // box joining the error with the warning that the invoice may have printed.
    const struct {
        taxsim::Behaviour behaviour;
        QString error;
    } cases[] = {{silent, "错误号: 258 打印超时,请检查设备和开票软件"},
                 {restarted, "错误号: 57 等待超时退出"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        weighed(115);
        const auto tax = taxSoftware(c.behaviour);
        auto window = open(115);
        dialogs.expectMessage(kCheckNumber, IDYES)
            .expectMessage(
                c.error +
                "\n开票软件没有应答：发票00001234（代码3200174130）可能已经打印，也可能没有。该凭证的开"
                "票挂在开票软件上，发票存入凭证之前不会为它再开票。请查看开票软件和打印机，再点击确认：程"
                "序会先向开票软件核对这张发票。");
        window->btnConfirm->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        // The voucher stays unsettled, but a verify row of type 开票中 holding the number and code
        // remains, so no second invoice is issued for it.
        EXPECT_EQ(stored("concat(流程号,'/',开票状态,'/',coalesce(结算员,''))", 115), "3/0/");
        EXPECT_EQ(stored("group_concat(concat(类型,'/',打印字符串))", 115, "foodin_verify"),
                  "开票中/00001234,3200174130");
        // Voucher 115 is reused by both cases, so the vouchers are cleared between them.
        clearVouchers();
    }
}

// A voucher of another branch is refused and checked over the admin connection by number alone. An
// already settled one is refused without touching its settler. A login without the right gets no
// confirm button.
TEST_F(Settlement, OnlyWeighedVouchersOfTheSessionBranchAreSettled) {
    weighed(120, {}, "二分厂");
    auto other = open(120, "二分厂");
    dialogs.expectMessage("缺省的分厂和该记录的分厂不一致！");
    other->btnConfirm->click();
    EXPECT_EQ(
        env.admin.queryText("select concat(流程号,'/',coalesce(结算员,'')) from foodin where 凭证号=120"),
        "3/");

    weighed(121, {{"流程号", 4}, {"结算员", "钱七"}});
    auto settled = open(121);
    dialogs.expectMessage(kNotWaiting);
    settled->btnConfirm->click();
    EXPECT_EQ(stored("结算员", 121), "钱七");
    EXPECT_EQ(stored("count(*)", 121, "foodin_verify"), "0");

    env.main->LoginName = "nobody";
    EXPECT_TRUE(open(122)->btnConfirm->isHidden());
}

// An approved reprint prints a new invoice but keeps the settler, time, flow and seal. It marks
// 是否重打结算 as "是", which makes a second confirmation fail.
TEST_F(Settlement, ApprovedReprintOnlyPrintsAgain) {
    weighed(
        130,
        {{"流程号", 4}, {"是否重打结算", "批准"}, {"结算员", "钱七"}, {"结算时间", "2026-12-01 10:00:00"}});
    // A known seal value lets the test prove that the reprint does not rewrite 密码4.
    env.admin.exec("update foodin_key set 密码4='sealed' where 凭证号=130");
    const auto tax = taxSoftware();
    auto window = open(130);
    dialogs.expectMessage(kCheckNumber, IDYES);
    window->btnConfirm->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("concat(结算员,'/',结算时间,'/',流程号)", 130), "钱七/2026-12-01 10:00:00/4");
    EXPECT_EQ(stored("是否重打结算", 130), "是");
    EXPECT_EQ(stored("发票号", 130), "00001234");
    EXPECT_EQ(stored("密码4", 130, "foodin_key"), "sealed");
    EXPECT_EQ(stored("类型", 130, "foodin_verify"), "结算复打2");

    // Used up: the next confirmation is refused.
    auto again = open(130);
    // After the reprint the voucher is no longer waiting, and no further invoice is issued.
    dialogs.expectMessage(kNotWaiting);
    again->btnConfirm->click();
    EXPECT_EQ(tax->simulator().issued().size(), 1u);
}

// The shared search check must find only the named branch's voucher 161 and not the open one's.
TEST_F(Settlement, OwnSearchFindsOnlyTheBranchNamed) {
    weighed(160);
    weighed(161, {}, "二分厂");
    auto window = open(160);
    expectSearchOfTheNamedBranchOnly(*window, 160, "二分厂", 161);
}

// The factory lets the shared check open a window for each number it searches.
TEST_F(Settlement, OwnSearchTellsWhichVoucherItShowsUnlessNamedExactly) {
    expectSearchesTellWhichVoucherIsShown([&](int number) { return open(number); });
}

// Expected explanation lines for one nature and pricing mode; lines counts the memo lines, and
// formula is the line three from the end.
struct Explanation {
    const char* name;
    const char* mode;
    const char* nature;
    int lines;
    const char* weights;  // line 5
    const char* pricing;  // line 9
    const char* formula;  // line 17
    const char* lastLine; // the paid amount's formula
};

class SettlementExplanation : public Settlement, public ::testing::WithParamInterface<Explanation> {};

TEST_P(SettlementExplanation, FollowsNatureAndPricingMode) {
    const Explanation& e = GetParam();
    env.main->PriceMode = e.mode;
    weighed(140, {{"收购性质", e.nature}});
    auto window = open(140);
    // The panel's memo holds the explanation, one item per line; on a failed count the lines are
    // joined with | for the message.
    const QStringList lines = window->panel->cxMemo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), e.lines) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], QString("原粮品名：玉米  收购性质：") + e.nature);
    EXPECT_EQ(lines[4], e.weights);
    EXPECT_EQ(lines[8], e.pricing);
    EXPECT_EQ(lines[e.lines - 3], e.formula);
    EXPECT_EQ(lines.last(), e.lastLine);
    // The unload rate is "2" in both cases, whatever the nature.
    EXPECT_EQ(window->UnloadRate, "2");
}

// Standard pricing for the reserve nature drops the impurity figure and the unloading fee, so it
// has one line fewer. The name field gives each case its test name.
INSTANTIATE_TEST_SUITE_P(
    Natures, SettlementExplanation,
    ::testing::Values(Explanation{"ActualPrice", "实际单价", "议价", 19,
                                  "毛重：30,345公斤, 皮重：10,000公斤扣杂：0公斤",
                                  "算价方式：实际单价 - 1183元/吨", "应付款 = 净重 * 单价",
                                  "实付款 = 应付款 - 扣整晒费 - 卸车费 + 运费补贴"},
                      Explanation{"StandardPriceReserve", "标准单价", "国家临时存储", 18,
                                  "毛重：30,345公斤, 皮重：10,000公斤", "算价方式：标准单价 - 1220元/吨",
                                  "应付款 = 扣水后重 * 标准单价", "实付款 = 应付款 - 扣整晒费 + 运费补贴"}),
    [](const ::testing::TestParamInfo<Explanation>& info) { return std::string(info.param.name); });

// The list first shows the session branch's two vouchers, 150 and the reprint 151. "所有" adds the
// other branch, and the reprint filter leaves one hit, which opens its window at once.
TEST_F(Settlement, ListOfAnyBranchAndSingleHitOpens) {
    weighed(150);
    weighed(151, {{"流程号", 4}, {"是否重打结算", "批准"}});
    weighed(152, {}, "二分厂");
    TfmRKJS1 list(env.main.get());
    // More than one hit, so showing the list opens no window.
    list.show(); // finds two: no window opens

    EXPECT_EQ(list.vouchers().recordCount(), 2);

    list.edtCorp->setCurrentText("所有");
    list.actFindExecute();
    EXPECT_EQ(list.vouchers().recordCount(), 3);

    list.edtLX->setCurrentText("复打");
    dialogs.expectMessage(shownUnnamed(151));
    // The single hit opens the settlement window as a modal; the handler checks it shows 151 and
    // closes it.
    dialogs.expectModal("TfmRKJS2", [](QDialog& window) {
        EXPECT_EQ(static_cast<TfmRKJS2&>(window).VoucherNo, "151");
        return 0;
    });
    list.actFindExecute();
}

} // namespace
