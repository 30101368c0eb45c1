// The three voucher browsers on the real database: their conditions, result lines and totals,
// opening, filter memory, ID card, export, the detail window and the ribbon.
#include "BrowserWindows.h"
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "RibbonActions.h"
#include "TfmMain.h"
#include "TfmOther_PZ1.h"
#include "TfmOut_PZ1.h"
#include "TfmPZ1.h"
#include "WindowOpener.h"
#include "excel/testing/openpyxl.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hestova::workflows::TfmOther_PZ1;
using hestova::workflows::TfmOut_PZ1;
using hestova::workflows::TfmPZ1;
using hestova::workflows::VoucherBrowserBase;
using zv::forms::testing::ScriptedDialogs;

std::string str(const QString& text) {
    return text.toStdString();
}

// Inbound: 1 entered before 08:00; amounts as the views compute them from these columns.
const char* const kInbound =
    "insert into foodin(分厂,凭证号,姓名,身份证,原粮品名,收购性质,水分,容重,等级,型态,毛重,皮重,掺杂扣重,"
    "实际单价,标准单价,标准水分,扣量标准,卸车费标准,水分扣价,流程号,凭证录入时间,毛重时间,皮重时间,结算时间,"
    "是否重新毛重) values "
    "('一分厂',1,'张三','110101199001011234','玉米','议价',14.0,700,'二等','干粮',30000,10000,0,2000,2100,14,"
    "1.2,5,0,3,'2024-05-10 07:30','2024-05-10 07:50','2024-05-10 09:00',null,'否'),"
    "('一分厂',2,'李张',null,'玉米','议价',14.0,700,'二等','干粮',26000,null,0,2000,2100,14,1.2,5,0,2,"
    "'2024-05-10 09:00','2024-05-10 10:00',null,null,'是'),"
    "('一分厂',3,'张四',null,'玉米','议价',16.0,680,'三等','半干粮',25000,10000,100,1900,2000,14,1.2,5,1,4,"
    "'2024-05-10 08:30','2024-05-10 08:40','2024-05-10 09:10','2024-05-11 08:00','否'),"
    "('一分厂',4,'王五',null,'玉米','议价',14.0,680,'三等','干粮',null,null,0,2000,2100,14,1.2,5,0,1,"
    "'2024-05-10 12:00',null,null,null,'否'),"
    "('二分厂',1,'张三','220101199202021111','小麦','国家临时存储',13.0,760,'一等','干粮',20000,8000,null,"
    "2400,"
    "2400,12.5,1,null,null,3,'2024-05-10 10:00','2024-05-10 10:10','2024-05-10 10:30',null,'否')";

// Outbound: empty truck first; 13 returns 11 to stock.
const char* const kOutbound =
    "insert into "
    "foodout(分厂,凭证号,司机姓名,原粮品名,收购性质,目的地,车牌号,毛重,皮重,流程号,f5,凭证录入时间,"
    "皮重时间,毛重时间,是否重新皮重) values "
    "('一分厂',11,'张三','玉米','议价','济南库','鲁A1',30000,10000,3,null,'2024-05-10 08:00',"
    "'2024-05-10 08:30','2024-05-10 09:30','否'),"
    "('一分厂',12,'李张','玉米','议价','青岛库','鲁A2',null,9000,2,null,'2024-05-10 09:45',"
    "'2024-05-10 10:00',null,'是'),"
    "('一分厂',13,'张三','玉米','议价','济南库','鲁A1',10000,30000,1,11,'2024-05-10 11:00',null,null,'否'),"
    "('一分厂',14,'王五','玉米','议价','青岛库','鲁A4',25000,9000,3,null,'2024-05-10 11:30',"
    "'2024-05-10 11:40','2024-05-10 12:00','否'),"
    "('一分厂',15,'王五','玉米','拍卖','青岛库','鲁A5',25000,9000,3,null,'2024-05-10 11:30',"
    "'2024-05-10 11:40','2024-05-10 12:00','否')";

// 21 and 22 carry both weights and 23 only a gross weight. Their nets of 18000 and 12000 kg give
// the 30000 total expected for the two tare-weighed external vouchers.
const char* const kExternal =
    "insert into foodotherin(分厂,凭证号,司机姓名,原粮品名,原粮类型,来源地,车牌号,毛重,皮重,流程号,"
    "凭证录入时间,毛重时间,皮重时间) values "
    "('一分厂',21,'张三','玉米','玉米原粮','河东','鲁B1',30000,12000,3,'2024-05-10 08:10','2024-05-10 09:00',"
    "'2024-05-10 10:00'),"
    "('一分厂',22,'李张','玉米','进口','河西','鲁B2',20000,8000,3,'2024-05-10 08:20','2024-05-10 10:30',"
    "'2024-05-10 11:00'),"
    "('一分厂',23,'王五','玉米','进口','河西','鲁B3',21000,null,2,'2024-05-10 11:50','2024-05-10 "
    "12:00',null)";

using Boxes = std::vector<std::pair<const char*, QString>>;

// Each test starts from the three tables filled as above, with a clerk holding the 501:凭证 right
// logged in under session branch 一分厂 and the pricing mode loaded.
class Browsers : public ::testing::Test {
protected:
    Browsers() {
        env.admin.exec(kInbound);
        env.admin.exec(kOutbound);
        env.admin.exec(kExternal);
        env.writeIni("登录", "分厂", "一分厂");
        env.addUser("clerk", "文员", "pw", {"501:凭证"});
        EXPECT_TRUE(env.login("clerk", "pw"));
        env.main->LoadPriceMode();
    }

    // Opened, then set to search 2024-05-10 08:00 to 2024-05-11 23:00 with the boxes at their form
    // defaults (not what the last search remembered) but for the given texts.
    template <typename Window>
    std::unique_ptr<Window> open(const Boxes& boxes = {}) {
        // The inbound window restores its remembered boxes when shown, so every box is reset to
        // its spec default afterwards. The fixed dates keep the results independent of today.
        auto window = std::make_unique<Window>(env.main.get());
        window->show();
        for (const hestova::reports::FilterBoxSpec& box : window->profile().spec.boxes)
            window->setBoxText(box.name, box.defaultText);
        window->edtStart->setDate(QDate(2024, 5, 10));
        window->edtStartTime->setTime(QTime(8, 0));
        window->edtEnd->setDate(QDate(2024, 5, 11));
        window->edtEndTime->setTime(QTime(23, 0));
        // Each name is tried as a filter combo box, then a line edit, then a check box. A check
        // box is ticked whatever text is given, and an unknown name fails the test.
        for (const auto& [name, text] : boxes) {
            if (QComboBox* box = window->box(name))
                box->setCurrentText(text);
            else if (auto* edit = window->template findChild<QLineEdit*>(name))
                edit->setText(text);
            else if (auto* check = window->template findChild<QCheckBox*>(name))
                check->setChecked(true);
            else
                ADD_FAILURE() << name;
        }
        return window;
    }

    // "分厂:凭证号" of the listed vouchers, in the list's order.
    static std::string listed(VoucherBrowserBase& window) {
        // Joins 分厂:凭证号 of every row with commas, for example 一分厂:2 for the single gross-weighed
        // inbound voucher; an empty list gives an empty string.
        zv::data::Dataset& rows = window.qrPZ();
        std::string text;
        for (int row = 0; row < rows.recordCount(); ++row)
            text += (row ? "," : "") + rows.valueAt(row, *rows.fieldIndex("分厂")).toText() + ":" +
                    rows.valueAt(row, *rows.fieldIndex("凭证号")).toText();
        return text;
    }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

using Opener = std::function<std::unique_ptr<VoucherBrowserBase>(const Boxes&)>;

TEST_F(Browsers, ConditionsOfEachKind) {
    const Opener inbound = [this](const Boxes& b) {
        return open<TfmPZ1>(b);
    };
    const Opener outbound = [this](const Boxes& b) {
        return open<TfmOut_PZ1>(b);
    };
    const Opener external = [this](const Boxes& b) {
        return open<TfmOther_PZ1>(b);
    };
    struct Case {
        const char* name;
        const Opener& open;
        Boxes boxes;
        const char* listed;
    };
    // 一分厂:1 is left out of 所有 because it was entered at 07:30, before the 08:00 start. It still
    // appears under 皮重完成, which selects by 皮重时间 (09:00). Lists run by voucher number, highest
    // first, so 一分厂:4 leads and the two vouchers numbered 1 come last.
    const Case cases[] = {
        // By entry time from 08:00 on: voucher 1 was entered at 07:30.
        {"inbound all", inbound, {}, "一分厂:4,一分厂:3,一分厂:2,二分厂:1"},
        {"inbound gross weighed", inbound, {{"edtPZLX", "毛重完成"}}, "一分厂:2"},
        {"inbound tare weighed", inbound, {{"edtPZLX", "皮重完成"}}, "一分厂:1,二分厂:1"},
        {"inbound settled", inbound, {{"edtPZLX", "结算完成"}}, "一分厂:3"},
        {"inbound branch", inbound, {{"edtPZLX", "皮重完成"}, {"edtCorp", "一分厂"}}, "一分厂:1"},
        {"inbound seller prefix", inbound, {{"edtXM", "张"}}, "一分厂:3,二分厂:1"},
        {"inbound wildcard is literal", inbound, {{"edtXM", "%张"}}, ""},
        {"inbound re-weighed", inbound, {{"edtZJFC", ""}}, "一分厂:2"},
        {"inbound test weight", inbound, {{"edtRZ", "680"}}, "一分厂:4,一分厂:3"},
        {"inbound number", inbound, {{"edtPZH", " 3 "}}, "一分厂:3"},
        {"outbound loaded", outbound, {{"edtPZLX", "毛重完成"}}, "一分厂:14,一分厂:11"},
        {"outbound empty weighed", outbound, {{"edtPZLX", "皮重完成"}, {"edtKJFC", ""}}, "一分厂:12"},
        {"outbound number finds its return", outbound, {{"edtPZH", "11"}}, "一分厂:13,一分厂:11"},
        {"outbound driver prefix", outbound, {{"edtXM", "张"}}, "一分厂:13,一分厂:11"},
        {"outbound destination", outbound, {{"edtMDD", "济南库"}, {"edtCPH", "鲁A1"}}, "一分厂:13,一分厂:11"},
        {"outbound nature",
         outbound,
         {{"edtSGXZ", "所有"}, {"edtPZLX", "毛重完成"}},
         "一分厂:15,一分厂:14,一分厂:11"},
        {"external tare weighed", external, {{"edtPZLX", "皮重完成"}}, "一分厂:22,一分厂:21"},
        {"external driver anywhere", external, {{"edtXM", "张"}}, "一分厂:22,一分厂:21"},
        {"external type and source",
         external,
         {{"edtYLLX", "进口"}, {"edtLYD", "河西"}},
         "一分厂:23,一分厂:22"},
    };
    // The prefix 张 finds 张三 and 张四 but not 李张, while the external kind's Contains match does find
    // 李张 (22). A leading % finds nothing, so it is matched literally. Outbound 11 brings 13 along
    // through f5. 15 appears only once 性质 is 所有, since the default 议价 excludes its 拍卖.
    for (const Case& c : cases) {
        auto window = c.open(c.boxes);
        window->actFindExecute();
        // On a mismatch the text of Memo1 is printed after the case name.
        EXPECT_EQ(listed(*window), c.listed) << c.name << "\n" << str(window->Memo1->toPlainText());
    }
}

TEST_F(Browsers, ResultLinesAndTotalsByPricingMode) {
    struct Case {
        const char* priceMode;
        std::function<std::unique_ptr<VoucherBrowserBase>()> open;
        const char* line;
    };
    // Inbound 皮重完成 holds 一分厂:1 (30000 − 10000 = 20000 kg) and 二分厂:1 (20000 − 8000 = 12000 kg),
    // giving 总净重 32000. In 实际单价 mode, 应付款 68800 equals 20000 × 2000 / 1000 + 12000 × 2400 / 1000.
    // Totals appear only after a kind's last weighing. For outbound that is 毛重完成 (16000 + 20000 =
    // 36000 kg), while its 皮重完成 shows the count alone; the external kind is the reverse.
    const Case cases[] = {
        {"实际单价",
         [&] {
             return open<TfmPZ1>({{"edtPZLX", "皮重完成"}});
         },
         " 记录数：2 总净重：32000 公斤；总应付款：68800.00 元；总卸车费：100.00 元；总实付款：68700.00元。"},
        {"标准单价",
         [&] {
             return open<TfmPZ1>({{"edtPZLX", "皮重完成"}});
         },
         " 记录数：2 总净重：32000 公斤；总应付款：70656.00 元；总卸车费：100.00 元；总实付款：70556.00元。"},
        {"标准单价",
         [&] {
             return open<TfmPZ1>({{"edtPZLX", "结算完成"}});
         },
         " 记录数：1 总净重：14900 公斤；总应付款：29084.00 元；总卸车费：74.50 元；总实付款：28427.82元。"},
        {"实际单价", [&] { return open<TfmPZ1>(); }, " 记录数：4。"},
        {"实际单价",
         [&] {
             return open<TfmPZ1>({{"edtYLPM", "大豆"}});
         },
         " 记录数：0 。 "},
        {"实际单价",
         [&] {
             return open<TfmOut_PZ1>({{"edtPZLX", "毛重完成"}});
         },
         " 记录数：2 总净重：36000 公斤。"},
        {"实际单价",
         [&] {
             return open<TfmOut_PZ1>({{"edtPZLX", "皮重完成"}});
         },
         " 记录数：1。"},
        {"实际单价",
         [&] {
             return open<TfmOther_PZ1>({{"edtPZLX", "皮重完成"}});
         },
         " 记录数：2 总净重：30000 公斤。"},
        {"实际单价",
         [&] {
             return open<TfmOther_PZ1>({{"edtPZLX", "毛重完成"}});
         },
         " 记录数：1。"},
    };
    for (const Case& c : cases) {
        env.main->PriceMode = c.priceMode;
        auto window = c.open();
        EXPECT_EQ(str(window->lbl_stat->text()), "查询结果：");
        // Before any search the label holds only 查询结果： and export is disabled. Afterwards export
        // is enabled exactly when the list has rows, so the 大豆 case with zero rows leaves it off.
        EXPECT_FALSE(window->actOutExcel->isEnabled());
        window->actFindExecute();
        EXPECT_EQ(str(window->lbl_stat->text()), c.line) << c.priceMode;
        EXPECT_EQ(window->actOutExcel->isEnabled(), window->qrPZ().recordCount() > 0) << c.line;
    }
    // The standard mode lists the "2" columns under the plain names.
    env.main->PriceMode = "标准单价";
    // In 标准单价 mode only 一分厂:1 is listed. Its 应付款 of 42000.00 matches 20000 kg net at the standard
    // price of 2100 per 1000 kg rather than the actual 2000, and 流程 shows the state name.
    auto window = open<TfmPZ1>({{"edtPZLX", "皮重完成"}, {"edtCorp", "一分厂"}});
    window->actFindExecute();
    EXPECT_EQ(window->qrPZ().fieldByName("应付款").asText(), "42000.00");
    EXPECT_EQ(window->qrPZ().fieldByName("流程").asText(), "皮重完成");
}

TEST_F(Browsers, TextsThatAreNoNumbersAreRefusedWithAMessage) {
    const std::pair<Boxes, const char*> cases[] = {
        {{{"edtPZH", "12a"}}, "“凭证号”必须是整数！"},
        {{{"edtRZ", "七百"}}, "“容重”必须是数字！"},
    };
    // Both refusals come from browserStatements: a letter in the integer box 凭证号 and Chinese
    // numerals in the numeric box 容重. The scripted message must appear, the list must stay
    // inactive, and [凭证浏览] must stay empty, which shows that SaveFilters was not reached.
    for (const auto& [boxes, message] : cases) {
        auto window = open<TfmPZ1>(boxes);
        dialogs.expectMessage(message);
        window->actFindExecute();
        EXPECT_FALSE(window->qrPZ().active()) << message;
        EXPECT_EQ(str(env.readIni("凭证浏览", "凭证类型")), "") << message;
    }
    // The state list offers only the kind's states and names the time column in use.
    auto window = open<TfmOut_PZ1>();
    EXPECT_EQ(window->edtPZLX->findText("结算完成"), -1);
    for (const auto& [state, time] : std::initializer_list<std::pair<const char*, const char*>>{
             {"毛重完成", "毛重"}, {"皮重完成", "皮重"}, {"检质完成", "录入"}}) {
        window->edtPZLX->setCurrentText(state);
        EXPECT_EQ(str(window->lblTime->text()), time);
    }
}

TEST_F(Browsers, OpeningFiltersMemoryAndIdCard) {
    // First opening: every box "所有", from 2011-01-01 08:00 to now.
    auto first = std::make_unique<TfmPZ1>(env.main.get());
    first->show();
    for (const char* name : {"edtPZLX", "edtCorp", "edtYLPM", "edtSGXZ", "edtSF", "edtRZ", "edtXT", "edtDJ"})
        EXPECT_EQ(str(first->boxText(name)), "所有") << name;
    EXPECT_EQ(first->edtStart->date(), QDate(2011, 1, 1));
    EXPECT_EQ(first->edtStartTime->time(), QTime(8, 0));
    EXPECT_EQ(first->edtEnd->date(), QDate::currentDate());
    // The end time is compared only to within five seconds of the clock, since it is set to the
    // current time when the window opens.
    EXPECT_LE(std::abs(first->edtEndTime->time().secsTo(QTime::currentTime())), 5);
    EXPECT_FALSE(first->qrPZ().active());
    // A cleared start date reads as 2012-01-01.
    first->edtStart->clearDate();
    first->box("edtYLPM")->setCurrentText("小麦");
    first->box("edtPZLX")->setCurrentText("皮重完成");
    first->actFindExecute();
    EXPECT_EQ(first->edtStart->date(), QDate(2012, 1, 1));
    EXPECT_EQ(listed(*first), "二分厂:1");
    first.reset();
    // A new window restores 小麦 and 皮重完成 from [凭证浏览]. Restoring the state also fires the change
    // slot, so lblTime reads 皮重.
    auto again = std::make_unique<TfmPZ1>(env.main.get());
    again->show();
    EXPECT_EQ(str(again->boxText("edtYLPM")), "小麦");
    EXPECT_EQ(str(again->boxText("edtPZLX")), "皮重完成");
    EXPECT_EQ(str(again->lblTime->text()), "皮重");
    // Searching with both boxes at 所有 saves those texts, so the remembered filters end at their
    // defaults.
    again->box("edtYLPM")->setCurrentText("所有");
    again->box("edtPZLX")->setCurrentText("所有");
    again->actFindExecute();

    // The other kinds start from the session branch and their own defaults, and remember nothing.
    auto outbound = std::make_unique<TfmOut_PZ1>(env.main.get());
    outbound->show();
    const std::pair<const char*, const char*> defaults[] = {{"edtCorp", "一分厂"},
                                                            {"edtYLPM", "玉米"},
                                                            {"edtSGXZ", "议价"},
                                                            {"edtMDD", "所有"},
                                                            {"edtXM", "所有"}};
    for (const auto& [name, text] : defaults)
        EXPECT_EQ(str(outbound->boxText(name)), text) << name;
    auto external = std::make_unique<TfmOther_PZ1>(env.main.get());
    external->show();
    EXPECT_EQ(str(external->boxText("edtSGXZ")), "");
    EXPECT_EQ(str(external->boxText("edtYLLX")), "所有");

    // With the reader on, a card lists that seller's vouchers at once.
    env.putIdCard("姓名=张三\n公民身份号码=220101199202021111\n");
    env.admin.exec("update sysvexo set content='1' where code=1004");
    auto carded = std::make_unique<TfmPZ1>(env.main.get());
    carded->show();
    EXPECT_EQ(listed(*carded), "二分厂:1");
    env.putIdCard("");
}

TEST_F(Browsers, ExportAndDetailWindow) {
    auto window = open<TfmPZ1>({{"edtPZLX", "皮重完成"}});
    window->actFindExecute();
    QTemporaryDir dir;
    // The save dialog is scripted to a path in a temporary directory. The export is checked by
    // reading the .xlsx with openpyxl and finding the sheet named by sheetName.
    dialogs.expectSaveFile(dir.filePath("凭证")).expectMessage("导出Excel成功!");
    window->actOutExcel->trigger();
    const QJsonObject sheet = zv::excel::testing::dumpedSheet(
        zv::excel::testing::openpyxlDump(dir.filePath("凭证.xlsx")), "凭证浏览报表");
    EXPECT_FALSE(sheet.isEmpty());

    // A plain QDialog registered under TfmPZ2 lets the scripted modal read the VoucherNo and
    // Branch properties that drillDown passes.
    hestova::registerWindow("TfmPZ2", [](QWidget* owner, int) {
        auto detail = std::make_unique<QDialog>(owner);
        detail->setObjectName("TfmPZ2");
        return detail;
    });
    // last() makes 二分厂:1, the final row of the 皮重完成 list, the current row for the double-click.
    window->qrPZ().last();
    dialogs.expectModal("TfmPZ2", [](QDialog& detail) {
        EXPECT_EQ(str(detail.property("VoucherNo").toString()), "1");
        EXPECT_EQ(str(detail.property("Branch").toString()), "二分厂");
        return 0;
    });
    window->dbgrid1DblClick();
    // pending() of zero confirms that the expected modal was actually shown.
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(Browsers, RibbonOpensEachBrowserAsItsGlobalInstance) {
    hestova::registerBrowserWindows();
    const std::pair<const char*, const char*> actions[] = {
        {"actPZlook", "fmPZ1"}, {"actOut_PZlook", "fmOut_PZ1"}, {"actOther_PZlook", "fmOther_PZ1"}};
    for (const auto& [name, instance] : actions) {
        const auto& all = hestova::ribbonActions();
        const auto action =
            std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.name == name; });
        ASSERT_NE(action, all.end());
        dialogs.expectModal(QString::fromUtf8(action->windowClass.data(), action->windowClass.size()),
                            [&](QDialog& shown) {
                                // While each browser is shown modally, its global instance points
                                // to it and its title is the action's caption.
                                EXPECT_EQ(hestova::globalInstance(instance), &shown);
                                EXPECT_EQ(str(shown.windowTitle()), std::string(action->windowCaption));
                                return 0;
                            });
        hestova::openWindow(*action, env.main.get());
        // Once the dialog returns, the instance is null again.
        EXPECT_EQ(hestova::globalInstance(instance), nullptr);
    }
}

} // namespace
