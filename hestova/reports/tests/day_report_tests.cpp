// The three day reports on fixture vouchers: summary lines, refusals, printing and SMS.
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmDayReportCK.h"
#include "TfmDayReportRK.h"
#include "TfmDayReportWG.h"
#include "TfmMain.h"
#include "devices/sms_modem.h"
#include "devices/testing/sms_simulator.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using namespace hestova::reports;
using zv::forms::testing::ScriptedDialogs;
using zv::testing::SentMessage;
using zv::testing::SmsSimulator;

// Turns Qt text into std::string so gtest prints it readably on failure.
std::string str(const QString& text) {
    return text.toStdString();
}

// Inbound: on 2024-05-10 three 玉米/议价 trucks (nets 20000, 14900, 11000), one more on the 11th,
// one 小麦 of the state reserve; one not tare-weighed yet.
const char* const kInbound =
    "insert into "
    "foodin(分厂,凭证号,原粮品名,收购性质,水分,实际水分,等级,毛重,皮重,掺杂扣重,实际单价,标准单价,"
    "标准水分,扣量标准,卸车费标准,水分扣价,流程号,皮重时间,结算时间) values "
    "('一分厂',1,'玉米','议价',14.0,14.0,'二等',30000,10000,0,2000,2100,14,1.2,5,0,3,'2024-05-10 "
    "09:00',null),"
    "('一分厂',2,'玉米','议价',16.0,15.0,'三等',25000,10000,100,1900,2000,14,1.2,5,1,4,'2024-05-10 10:00',"
    "'2024-05-11 08:00'),"
    "('一分厂',3,'玉米','议价',14.0,14.0,'二等',21000,10000,0,2000,2100,14,1.2,5,0,3,'2024-05-10 "
    "12:00',null),"
    "('一分厂',4,'玉米','议价',15.0,15.0,'一等',22000,10000,0,2200,2300,14,1.2,5,0,3,'2024-05-11 "
    "07:00',null),"
    "('一分厂',5,'玉米','议价',14.0,14.0,'二等',22000,null,0,2000,2100,14,1.2,5,0,2,null,null),"
    "('二分厂',1,'小麦','国家临时存储',13.0,13.0,'一等',20000,8000,null,2400,2400,12.5,1,null,null,4,"
    "'2024-05-10 15:00','2024-05-10 16:00')";

// Outbound: 10000 kg at 16 % and 10000 kg at 13 %, loaded (gross weighed) on the 10th; one loaded
// on the 11th although its empty truck was weighed on the 10th.
const char* const kOutbound =
    "insert into foodout(分厂,凭证号,原粮品名,收购性质,水分,毛重,皮重,流程号,皮重时间,毛重时间) values "
    "('一分厂',1,'玉米','议价',16.0,25000,15000,3,'2024-05-10 08:00','2024-05-10 09:30'),"
    "('一分厂',2,'玉米','议价',13.0,26000,16000,3,'2024-05-10 10:00','2024-05-10 11:15'),"
    "('一分厂',3,'玉米','议价',13.0,26000,16000,3,'2024-05-10 23:00','2024-05-11 00:10')";

// External purchase: dry grain and a type the line does not know.
const char* const kOther =
    "insert into foodotherin(分厂,凭证号,原粮品名,收购性质,原粮类型,水分,毛重,皮重,流程号,皮重时间) values "
    "('一分厂',1,'玉米','议价','干粮',16.0,25000,15000,3,'2024-05-10 09:00'),"
    "('一分厂',2,'玉米','议价','干粮',13.0,30000,20000,3,'2024-05-10 11:00'),"
    "('一分厂',3,'玉米','议价','杂粮',13.0,30000,20000,3,'2024-05-10 12:00')";

class DayReports : public ::testing::Test {
protected:
    // Each test gets the fixtures, standard moisture 14 in parameter 1020, and a login as boss.
    // boss's name 经理 is what the printed 打印人 shows.
    DayReports() {
        env.addUser("boss", "经理", "pw", {"101"});
        env.admin.exec(kInbound);
        env.admin.exec(kOutbound);
        env.admin.exec(kOther);
        env.admin.exec("update sysvexo set content='14' where code=1020");
        EXPECT_TRUE(env.login("boss", "pw"));
        env.main->PriceMode = "实际单价";
    }
    // Resets the modem timeouts to an empty setting after each test.
    ~DayReports() override { zv::sms::setModemTimeouts({}); }

    // Opens a shown window of the given type with variety, nature and dates set but no search run.
    // The defaults are 玉米 and 议价 on 2024-05-10 alone.
    template <typename Window>
    std::unique_ptr<Window> open(const QString& variety = "玉米", const QString& nature = "议价",
                                 QDate start = QDate(2024, 5, 10), QDate end = QDate(2024, 5, 10)) {
        auto window = std::make_unique<Window>(env.main.get());
        window->show();
        window->edtYLPM->setEditText(variety);
        window->edtSGXZ->setEditText(nature);
        window->edtStart->setDate(start);
        window->edtEnd->setDate(end);
        return window;
    }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

// F1 opens the window's help topic; F2 has nothing to open.
TEST_F(DayReports, OnlyF1HasHelp) {
    // Each window must carry exactly one F1 action and none on F2. Triggering F1 must bring the
    // missing-help message the scripted dialogs expect.
    std::vector<std::unique_ptr<QDialog>> windows;
    windows.push_back(open<TfmDayReportRK>());
    windows.push_back(open<TfmDayReportCK>());
    windows.push_back(open<TfmDayReportWG>());
    for (const auto& window : windows) {
        int f1 = 0;
        for (QAction* action : window->actions()) {
            EXPECT_NE(action->shortcut(), QKeySequence(Qt::Key_F2))
                << str(window->windowTitle()) << str(action->objectName());
            if (action->shortcut() == QKeySequence(Qt::Key_F1)) {
                ++f1;
                dialogs.expectMessage("找不到帮助文件\"rice.chm\",或者帮助文件已经被损坏！");
                action->trigger();
            }
        }
        EXPECT_EQ(f1, 1) << str(window->windowTitle());
    }
    // Every expected message must have appeared.
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(DayReports, InboundSummaryLines) {
    struct Case {
        const char* tonnes;
        const char* priceMode;
        const char* variety;
        const char* nature;
        QDate end;
        bool bySettlement;
        const char* line;
    };
    const QDate day(2024, 5, 10);
    // In the first case the trucks of the 10th net 20000, 14900 (15000 less 100 admixture) and
    // 11000 kg; truck 5 has no tare and is left out. Only truck 2 is above 14 %, at 16 %, so 14900
    // × 2 × 1.2 % = 357.6 shows as 358, and 45900 − 358 = 45542. 卸车费 is 45.9 t × 5 = 229.50. 应付款
    // is 20 × 2000 + 14.9 × 1900 + 11 × 2000 = 90310, and 90310 − 229.50 − 566.20 = 89514.30.
    const Case cases[] = {
        {"0", "实际单价", "玉米", "议价", day, false,
         "入库统计 日期：2024-05-10 品名：玉米 性质：议价 车数：3 净重：45,900公斤 掺杂扣重：100公斤 "
         "水扣量：358公斤 干粮净重：45,542公斤 平均水分：14.650 应付款：￥90,310.00 卸车费：￥229.50 "
         "扣整晒费：￥566.20 实付款：￥89,514.30 最后一车空检时间： 2024-05-10 12:00:00 结束。"},
        {"1", "实际单价", "玉米", "议价", day, false,
         "入库统计 日期：2024-05-10 品名：玉米 性质：议价 车数：3 净重：45.900吨 掺杂扣重：0.100吨 "
         "水扣量：0.358吨 干粮净重：45.542吨 平均水分：14.650 应付款：￥90,310.00 卸车费：￥229.50 "
         "扣整晒费：￥566.20 实付款：￥89,514.30 最后一车空检时间： 2024-05-10 12:00:00 结束。"},
        {"0", "实际单价", "玉米", "议价", day.addDays(1), false,
         "入库统计 日期：从 2024-05-10 到 2024-05-11 品名：玉米 性质：议价 车数：4 净重：57,900公斤 "
         "掺杂扣重：100公斤 水扣量：502公斤 干粮净重：57,398公斤 平均水分：14.723 应付款：￥116,710.00 "
         "卸车费：￥289.50 扣整晒费：￥566.20 实付款：￥115,854.30 最后一车空检时间： 2024-05-11 07:00:00 "
         "结束。"},
        {"0", "标准单价", "玉米", "议价", day, false,
         "入库统计 日期：2024-05-10 品名：玉米 性质：议价 车数：3 净重：45,900公斤 掺杂扣重：100公斤 "
         "水扣量：358公斤 干粮净重：45,542公斤 平均水分：14.650 应付款：￥94,184.00 卸车费：￥229.50 "
         "扣整晒费：￥581.68 实付款：￥93,372.82 最后一车空检时间： 2024-05-10 12:00:00 结束。"},
        {"0", "实际单价", "小麦", "国家临时存储", day, true,
         "结算统计 日期：2024-05-10 品名：小麦 性质：国家临时存储 车数：1 净重：12,000公斤 水扣量：60公斤 "
         "干粮净重：11,940公斤 平均水分：13.000 应付款：￥28,800.00 扣整晒费：￥0.00 实付款：￥28,800.00 "
         "最后一车结算时间： 2024-05-10 16:00:00 结束。"},
    };
    for (const Case& c : cases) {
        // "0" shows kilograms with thousands separators; "1" shows tonnes with three decimals.
        env.writeIni("登录", "公斤吨", c.tonnes);
        env.main->PriceMode = c.priceMode;
        auto w = open<TfmDayReportRK>(c.variety, c.nature, day, c.end);
        (c.bySettlement ? w->rbJS : w->rbRK)->setChecked(true);
        w->actFind->trigger();
        EXPECT_EQ(str(w->Memo1->toPlainText()), c.line);
        EXPECT_TRUE(w->actPrint->isEnabled() && w->actMSG->isEnabled());
        // The plain summary hides grid column 0; the grade breakdown shows it.
        EXPECT_TRUE(w->dbgrid1->isColumnHidden(0));
    }
    // The filters are remembered for the next opening.
    EXPECT_EQ(env.readIni("入库日统计", "性质"), "国家临时存储");
    EXPECT_EQ(env.readIni("入库日统计", "类型"), "结算");
    auto reopened = std::make_unique<TfmDayReportRK>(env.main.get());
    reopened->show();
    EXPECT_EQ(reopened->edtYLPM->currentText(), "小麦");
    EXPECT_TRUE(reopened->rbJS->isChecked());
}

TEST_F(DayReports, RefusalsAndEmptyResults) {
    // A first successful search fills the memo, so each refusal can be seen emptying it.
    auto w = open<TfmDayReportRK>();
    w->actFind->trigger();
    ASSERT_FALSE(w->Memo1->toPlainText().isEmpty());
    struct Case {
        const char* variety;
        const char* nature;
        const char* standardMoisture;
        const char* message;
    };
    const Case cases[] = {
        {"所有", "议价", "14", "打印日统计需要选定具体的原粮品名！"},
        {"玉米", "所有分组", "14", "打印日统计需要选定具体的收购性质！"},
        {"玉米", "", "14", "打印日统计需要选定具体的收购性质！"},
        {"玉米", "议价", "9.5", "干粮系数设置有问题，不能小于10！"},
        {"玉米", "议价", "abc", "干粮系数设置有问题，不能小于10！"},
    };
    // Each refusal is set up through parameter 1020 and the two boxes. A value that is not a
    // number is refused like 9.5.
    for (const Case& c : cases) {
        env.admin.exec("update sysvexo set content=? where code=1020", {c.standardMoisture});
        w->edtYLPM->setEditText(c.variety);
        w->edtSGXZ->setEditText(c.nature);
        dialogs.expectMessage(c.message);
        w->actFind->trigger();
        EXPECT_TRUE(w->Memo1->toPlainText().isEmpty()) << c.message;
        // Print and SMS stay enabled but do nothing without a memo.
        w->actPrint->trigger();
        w->actMSG->trigger();
    }
    // Standard moisture goes back to 14 for the searches that follow.
    env.admin.exec("update sysvexo set content='14' where code=1020");
    // A nature without vouchers, and an end before the start.
    w->edtYLPM->setEditText("玉米");
    w->edtSGXZ->setEditText("国家临时存储");
    w->actFind->trigger();
    EXPECT_EQ(str(w->Memo1->toPlainText()), "无数据！");
    EXPECT_FALSE(w->actPrint->isEnabled() || w->actMSG->isEnabled());
    w->edtSGXZ->setEditText("议价");
    w->edtStart->setDate(QDate(2024, 5, 11));
    w->edtEnd->setDate(QDate(2024, 5, 10));
    // The grade breakdown also answers 无数据！ when the end lies before the start.
    w->actFind2->trigger();
    EXPECT_EQ(str(w->Memo1->toPlainText()), "无数据！");
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(DayReports, GradeBreakdownHasOneBlockPerGrade) {
    // Over both days the four trucks split into 一等 (truck 4), 二等 (trucks 1 and 3) and 三等 (truck
    // 2).
    auto w = open<TfmDayReportRK>("玉米", "议价", QDate(2024, 5, 10), QDate(2024, 5, 11));
    w->actFind2->trigger();
    const QString text = w->Memo1->toPlainText();
    EXPECT_TRUE(text.startsWith("入库统计 日期：从 2024-05-10 到 2024-05-11 品名：玉米 性质：议价 等级："));
    for (const char* grade : {" 等级：一等 车数：1 ", " 等级：二等 车数：2 ", " 等级：三等 车数：1 "})
        EXPECT_TRUE(text.contains(grade)) << grade;
    // The last time is repeated in every grade block, but the closing 结束。 appears only once.
    EXPECT_EQ(text.count(" 最后一车空检时间： 2024-05-11 07:00:00"), 3);
    EXPECT_EQ(text.count(" 结束。"), 1);
    EXPECT_TRUE(text.endsWith(" 结束。"));
    EXPECT_FALSE(w->dbgrid1->isColumnHidden(0));
    EXPECT_EQ(w->qrOut.recordCount(), 3); // 一等 15.0, 二等 14.0, 三等 16.0 with 让水 1
}

TEST_F(DayReports, PrintsTheNamedValues) {
    // Printed sheets go into files whose text the test reads back through printedText.
    env.printIntoPdfFolder();
    auto w = open<TfmDayReportRK>();
    w->actFind->trigger();
    w->actPrint->trigger();
    const std::string printed = env.printedText();
    for (const char* value : {"一分厂(入库统计)", "玉米", "议价", "45,900", "45,542", "14.650", "￥90,310.00",
                              "￥89,514.30", "￥229.50", "358", "￥566.20", "单位：元/公斤",
                              "日期：2024-05-10", "最后一车空检时间： 2024-05-10 12:00:00", "打印人：经理"})
        EXPECT_NE(printed.find(value), std::string::npos) << value << "\n" << printed;

    // A missing template is named; nothing is printed.
    env.clearPrinted();
    // Without its template, the print names the report and produces no file.
    QFile::remove(env.programFolder() + "/qz/print/入库统计.fr3");
    dialogs.expectMessage("没有发现文件\"入库统计\"报表文件，请检查!");
    w->actPrint->trigger();
    EXPECT_EQ(env.printedText(), "printed 0 files");
}

TEST_F(DayReports, OutboundCountsDryGrainByStandardMoisture) {
    env.printIntoPdfFolder();
    auto w = open<TfmDayReportCK>();
    w->actFind->trigger();
    // 10000 kg at 16 % count 9760 kg with S = 14; the one at 13 % counts whole.
    EXPECT_EQ(str(w->Memo1->toPlainText()),
              "出库统计 日期：2024-05-10 品名：玉米 性质：议价 车数：2 净重：20.000吨 干粮净重：19.760吨 "
              "平均水分：15.000 最后一出车时间： 2024-05-10 11:15:00 结束。");
    // For outbound, 10000 kg at 16 % loses 10000 × 2 × 1.2 % = 240 kg; 9760 + 10000 = 19760 kg
    // prints as 19.760.
    w->actPrint->trigger();
    const std::string printed = env.printedText();
    for (const char* value :
         {"一分厂(出库统计)", "20.000", "19.760", "15.000", "最后一出车时间： 2024-05-10 11:15:00"})
        EXPECT_NE(printed.find(value), std::string::npos) << value << "\n" << printed;

    // A nature without vouchers disables printing.
    w->edtSGXZ->setEditText("国家临时存储");
    w->actFind->trigger();
    EXPECT_EQ(str(w->Memo1->toPlainText()), "无数据！");
    EXPECT_FALSE(w->actPrint->isEnabled());
}

TEST_F(DayReports, ExternalPurchaseLineKeepsTheTypeOrder) {
    env.printIntoPdfFolder();
    auto w = open<TfmDayReportWG>();
    // The 杂粮 truck is left out of the line, so the two dry-grain trucks give the same figures as
    // outbound.
    w->actFind->trigger();
    EXPECT_EQ(str(w->Memo1->toPlainText()),
              "外购统计 日期：2024-05-10 品名：玉米 性质：议价 车数：2 净重：20.000吨 干粮净重：19.760吨 "
              "平均水分：15.000潮粮无数据。筛漏子无数据。 最后一车空检时间： 2024-05-10 12:00:00 结束。");

    // A run without dry grain prints no figures of an earlier run.
    env.admin.exec("delete from foodotherin where 凭证号=1");
    env.admin.exec("update foodotherin set 原粮类型='潮粮' where 凭证号=2");
    w->actFind->trigger();
    EXPECT_TRUE(w->Memo1->toPlainText().contains(
        "议价干粮无数据。 车数：1 净重：10.000吨 干粮净重：10.000吨 平均水分：14.000筛漏子无数据。"));
    env.clearPrinted();
    w->actPrint->trigger();
    const std::string printed = env.printedText();
    // None of the earlier run's figures may remain among the print values.
    for (const char* earlier : {"19.760", "20.000", "15.000"})
        EXPECT_EQ(printed.find(earlier), std::string::npos) << earlier << "\n" << printed;
    EXPECT_NE(printed.find("14.000"), std::string::npos) << printed;

    // Nothing at all: the line still goes out, with an empty last time.
    w->edtStart->setDate(QDate(2023, 1, 1));
    w->edtEnd->setDate(QDate(2023, 1, 1));
    w->actFind->trigger();
    EXPECT_EQ(str(w->Memo1->toPlainText()),
              "外购统计 日期：2023-01-01 品名：玉米 性质：议价"
              "干粮无数据。潮粮无数据。筛漏子无数据。 最后一车空检时间：  结束。");
    // SMS stays enabled even for an all-empty line, unlike the inbound report's 无数据！, which
    // disables it.
    EXPECT_TRUE(w->actMSG->isEnabled());
}

TEST_F(DayReports, SmsGoesToTheNumbersOfTheParameter) {
    // The simulated modem fails every message sent to 13800000002.
    SmsSimulator modem(8, {"--fail", "13800000002"});
    // The numbers are split at semicolons with spaces trimmed and the empty tail ignored, which
    // gives two recipients.
    env.admin.exec("update sysvexo set content=' 13800000001; 13800000002;' where code=4001");
    auto rk = open<TfmDayReportRK>();
    rk->actFind->trigger();

    // Switched off: nothing is sent.
    env.writeIni("短信", "msgPpen", "0");
    dialogs.expectMessage("请先到系统设置里打开短消息发送功能！");
    rk->actMSG->trigger();
    EXPECT_TRUE(modem.outbox().empty());

    env.writeIni("短信", "msgPpen", "1");
    dialogs.expectMessage("13800000001发送成功!").expectMessage("13800000002发送失败!");
    rk->actMSG->trigger();
    // The sent text is the memo followed by a newline.
    const QString text = rk->Memo1->toPlainText() + "\n";
    EXPECT_EQ(modem.outbox(), (std::vector<SentMessage>{{"13800000001", str(text)}}));

    // Outbound: the closing box only when every number was sent.
    auto ck = open<TfmDayReportCK>();
    ck->actFind->trigger();
    // One number failed, so only its failure box appears and no closing box.
    dialogs.expectMessage("13800000002发送失败!");
    ck->actMSG->trigger();
    env.admin.exec("update sysvexo set content='13800000001' where code=4001");
    // With the single number sent, one closing box appears.
    dialogs.expectMessage("发送成功!");
    ck->actMSG->trigger();

    // External purchase: a box per number sent.
    env.admin.exec("update sysvexo set content='13800000001;13800000003' where code=4001");
    auto wg = open<TfmDayReportWG>();
    wg->actFind->trigger();
    dialogs.expectMessage("发送成功!").expectMessage("发送成功!");
    wg->actMSG->trigger();
    // Five messages in all: one inbound, one from each outbound send, and two external-purchase.
    EXPECT_EQ(modem.outbox().size(), 5u);
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
