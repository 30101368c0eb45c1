// The outbound and external-purchase trucks from their entry to the last weighing, and the list rules
// of their four weighing steps on one table.
#include "RibbonActions.h"
#include "TfmOther_LuRu.h"
#include "TfmOther_RKKJ2.h"
#include "TfmOut_LuRu.h"
#include "TfmOut_RKKJ2.h"
#include "WeighingFixture.h"
#include "WeighingListBase.h"
#include "WindowOpener.h"
#include "devices/jpeg_codec.h"

#include <QComboBox>
#include <QFile>
#include <functional>

namespace weighing_testing {
namespace {

using hestova::workflows::TfmOther_LuRu;
using hestova::workflows::TfmOther_RKKJ2;
using hestova::workflows::TfmOut_LuRu;
using hestova::workflows::WeighingListBase;
using hestova::workflows::WeighingWindowBase;

// One weighing step of the outbound and external-purchase roads.
struct Step {
    const char* name;
    const char* action;      // ribbon action opening the list
    const char* list;        // list window class, also its global instance "fm..."
    const char* window;      // weighing window class
    const char* table;       // voucher table
    int before;              // 流程号 of a waiting voucher
    const char* reweigh;     // the re-weigh request column
    const char* weight;      // the weight column
    const char* typedColumn; // marks a typed weight
};

// gtest finds this PrintTo by argument-dependent lookup when it prints a parameter, so a failing
// case names its step instead of dumping the struct's bytes.
void PrintTo(const Step& step, std::ostream* out) {
    *out << step.name;
}

// Outbound trucks are weighed empty first (流程号 1) and then loaded (2), while external purchases go
// the other way round, so the tare and gross columns swap order between the two pairs.
const Step kOutTare{"OutboundTare", "actOut_KJ", "TfmOut_RKKJ1", "TfmOut_RKKJ2", "foodout", 1,
                    "是否重新皮重", "皮重",      "是否皮重修改"};
const Step kOutGross{"OutboundGross", "actOut_ZJ", "TfmOut_RKZJ1", "TfmOut_RKZJ2", "foodout", 2,
                     "是否重新毛重",  "毛重",      "是否毛重修改"};
const Step kOtherGross{"ExternalGross", "actOther_ZJ", "TfmOther_RKZJ1", "TfmOther_RKZJ2", "foodotherin", 1,
                       "是否重新毛重",  "毛重",        "是否毛重修改"};
const Step kOtherTare{"ExternalTare", "actOther_KJ", "TfmOther_RKKJ1", "TfmOther_RKKJ2", "foodotherin", 2,
                      "是否重新皮重", "皮重",        "是否皮重修改"};

// Every road test starts from one driver row, two grade rows and switches 20011 and 30011 off;
// each test turns on the further switches it needs with its own switches() call.
class Road : public WeighingTest {
protected:
    Road() {
        // The driver table is emptied first so the only driver is '王师傅' with plate 鲁A1, which the
        // waiting vouchers also carry.
        env.admin.exec("delete from 司机表");
        env.admin.exec("insert into 司机表(序号,司机姓名,司机身份证,车牌号,车马标志) values "
                       "('1','王师傅','110','鲁A1','大货车')");
        env.writeIni("出库", "车马标志", "大货车");
        env.writeIni("外购", "车马标志", "大货车");
        env.admin.exec("delete from foodlevel");
        env.admin.exec("insert into foodlevel(原粮品名,收购性质,等级,最大容重,最小容重) values "
                       "('玉米','议价','三等',689.9,650),('玉米','','三等',689.9,650)");
        switches({{20011, "0"}, {30011, "0"}});
    }

    // A waiting voucher of the step's table; an external one carries the gross 30000, an outbound one
    // the tare 12000.
    void waiting(const Step& step, int number, const std::map<std::string, zv::odbc::Value>& more = {}) {
        // Copied into a std::string so the SQL can be built with + and the table compared by
        // content with == rather than by pointer.
        const std::string table = step.table;
        // The voucher number and 流程号 are bound as parameters, but a table name cannot be, so it is
        // concatenated into the text.
        env.admin.exec(
            "insert into " + table +
                "(分厂,凭证号,流程号,原粮品名,收购性质,车马标志,车牌号,司机姓名,凭证录入时间) values "
                "('一分厂',?,?,'玉米','议价','大货车','鲁A1','王师傅',now())",
            {number, step.before});
        // Only external vouchers get a foodotherin_key row; the external test later expects its 密码
        // columns to be filled there.
        if (table == "foodotherin")
            env.admin.exec("insert into foodotherin_key(分厂,凭证号) values ('一分厂',?)", {number});
        // Both weights are set for either second step; an external tare window then works out net
        // = 30000 − typed tare, e.g. 30000 − 11250 = 18750.
        if (step.before == 2)
            env.admin.exec("update " + table + " set 毛重=30000,皮重=12000 where 凭证号=?", {number});
        // Each extra column is a separate update run after the defaults, so it can override them,
        // as the stored-weight test does with 皮重 or 毛重.
        for (const auto& [column, value] : more)
            env.admin.exec("update " + table + " set " + column + "=? where 凭证号=?", {value, number});
    }

    // Opens the step's list as the ribbon does; `run` works in it while it is shown.
    void withList(const Step& step, const std::function<void(WeighingListBase&)>& run) {
        // The list is shown modally, so its handler must be registered before the ribbon action
        // runs; the callback drives the list from inside that modal call.
        dialogs.expectModal(step.list, [&](QDialog& window) {
            // For example, 'TfmOut_RKKJ1' gives 'fmOut_RKKJ1'.
            const QByteArray instance(step.list + 1); // fm..., the class name without its T
            // The shown dialog must be the very object the global lookup by that name returns.
            EXPECT_EQ(hestova::GlobalWindow<WeighingListBase>(instance.constData()).get(), &window);
            run(static_cast<WeighingListBase&>(window));
            return 0;
        });
        // If no action carries the step's name, nothing opens and the registered expectation stays
        // pending.
        for (const hestova::RibbonAction& action : hestova::ribbonActions())
            if (action.name == step.action)
                hestova::openWindow(action, env.main.get());
    }

    // The weighing window the list opens next: `run` works in it (it cancels when `run` is empty).
    void expectWeighing(const Step& step, int number, std::function<void(WeighingWindowBase&)> run = {}) {
        // number and run are captured by value because the handler runs later, when the list opens
        // the window, after this function has returned.
        dialogs.expectModal(step.window, [number, run](QDialog& shown) {
            auto& window = static_cast<WeighingWindowBase&>(shown);
            EXPECT_EQ(window.voucher().number, number);
            if (run)
                run(window);
            // A window that run already confirmed or closed is left alone; otherwise cxButton2
            // closes it, so an empty run just cancels.
            if (window.isVisible())
                window.cxButton2->click();
            return 0;
        });
    }

    // Types text as an operator would and takes it with the snapshot button; malformed text such
    // as '1o250' and grouped text such as '11,250' go through here too.
    static void typeAndTake(WeighingWindowBase& window, const QString& weight) {
        typeInto(window.weightEdit, weight);
        window.bbnSnap->click();
    }

    // name may be a whole SQL expression such as a concat_ws, read back as text for the voucher in
    // the step's table.
    std::string column(const Step& step, const std::string& name, int number) {
        return stored(name, number, step.table);
    }
};

// The entry window saves voucher 1 and voucher 2 is inserted directly; the tare step then weighs
// voucher 1 empty and the gross step weighs it loaded.
TEST_F(Road, OutboundTruckIsWeighedEmptyThenLoadedWithoutSeals) {
    switches({{1002, "1"}, {20013, "1"}, {20012, "1"}});
    {
        // Scoped so the entry window is destroyed before any list opens.
        TfmOut_LuRu entry(env.main.get(), 2);
        entry.show();
        // setText does not emit textEdited, so the signal is emitted by hand to run what the
        // window does on a user's edit.
        for (const auto& [control, value] : {std::pair{"edtXM", "王师傅"}, {"edtSGXZ", "议价"}}) {
            entry.list(control)->lineEdit()->setText(value);
            emit entry.list(control)->lineEdit()->textEdited(value);
        }
        ASSERT_TRUE(entry.SaveEntry());
    }
    waiting(kOutTare, 2);
    // The LED shows the reading as six digits, so 12000 appears as '012000'.
    weighbridgeShowing(12000);
    withList(kOutTare, [&](WeighingListBase& list) {
        EXPECT_EQ(list.vouchers().recordCount(), 2); // the show opens nothing
        expectWeighing(kOutTare, 1, [&](WeighingWindowBase& window) {
            EXPECT_EQ(window.field("edtXM2")->text(), "王师傅");
            EXPECT_EQ(window.bbnOK->text(), "确认有效并打印");
            ASSERT_TRUE(ledShows(window, "012000"));
            // The weighbridge value is taken without typing, which is why 是否皮重修改 is later stored
            // as 否.
            window.bbnSnap->click();
            EXPECT_EQ(window.weightEdit->text(), "12000");
            // bbnOKNew stores the weight yet leaves the window showing, which the checks below
            // rely on.
            window.bbnOKNew->click();
            // The list is refreshed at once; its one voucher left does not open a second window.
            EXPECT_EQ(list.vouchers().recordCount(), 1);
            EXPECT_EQ(list.SkipAutoOpen, 0);
            EXPECT_TRUE(window.isVisible());
        });
        list.openWeighing();
        EXPECT_EQ(list.vouchers().recordCount(), 1); // closing does not refresh it again
    });
    // flag1 is 0 after the tare and 1 after the gross, and 流程号 goes 1 → 2 → 3 across the two
    // steps.
    EXPECT_EQ(column(kOutTare, "concat_ws('/',皮重,流程号,皮重员,空检MAC,是否皮重修改,flag1)", 1),
              "12000/2/李四/00:1A:2B:3C:4D:5E/否/0");
    // Both tare snapshots must exist under Outphoto and decode as JPEG.
    for (const char* file : {"1_KJ1.jpg", "1_KJ2.jpg"})
        EXPECT_FALSE(zv::readJpegFile(photo(file, "Outphoto").toStdString()).isNull()) << file;
    EXPECT_EQ(env.admin.queryText("select concat(凭证号,类型) from foodout_verify"), "1凭证空检");

    weighbridgeShowing(32500);
    withList(kOutGross, [&](WeighingListBase& list) {
        EXPECT_EQ(list.vouchers().recordCount(), 1);
        expectWeighing(kOutGross, 1, [&](WeighingWindowBase& window) {
            EXPECT_EQ(window.field("edtPZ")->text(), "12000");
            ASSERT_TRUE(ledShows(window, "032500"));
            // A photo viewer for the same voucher must open modally during the take or the
            // confirm; its VoucherNo is the text '1'.
            dialogs.expectModal("TfmOut_RKKJ_Photo", [](QDialog& viewer) {
                EXPECT_EQ(static_cast<hestova::workflows::PhotoViewerBase&>(viewer).VoucherNo, "1");
                return 0;
            });
            window.bbnSnap->click();
            window.bbnOK->click();
        });
        list.openWeighing();
        // The only waiting voucher has been weighed, so the refreshed list is empty.
        EXPECT_EQ(list.vouchers().recordCount(), 0);
    });
    EXPECT_EQ(column(kOutGross, "concat_ws('/',毛重,皮重,流程号,flag1,毛重员,重检MAC)", 1),
              "32500/12000/3/1/李四/00:1A:2B:3C:4D:5E");
    EXPECT_TRUE(QFile::exists(photo("1_ZJ1.jpg", "Outphoto")));
    // One verify row is written per weighing, in the order the weighings were made.
    EXPECT_EQ(env.admin.queryText("select group_concat(类型 order by 编号) from foodout_verify"),
              "凭证空检,凭证重检");
    // Outbound vouchers leave no rows in either key table.
    EXPECT_EQ(env.admin.queryText("select (select count(*) from foodin_key)+(select count(*) from "
                                  "foodotherin_key)"),
              "0");
}

// The entry fills 密码1 for voucher 1, the gross step 密码2 and the tare step 密码3, all in
// foodotherin_key; only non-emptiness is checked.
TEST_F(Road, ExternalTruckIsWeighedLoadedThenEmptySealedAtEveryStep) {
    switches({{1002, "1"}, {30013, "1"}});
    {
        TfmOther_LuRu entry(env.main.get(), 2);
        entry.show();
        for (const auto& [control, value] :
             {std::pair{"edtYLLX", "玉米原粮"}, {"edtLYD", "河东"}, {"edtCPHM", "鲁B7"}}) {
            entry.list(control)->lineEdit()->setText(value);
            emit entry.list(control)->lineEdit()->textEdited(value);
        }
        ASSERT_TRUE(entry.SaveEntry());
    }
    EXPECT_NE(stored("密码1", 1, "foodotherin_key"), "");

    withList(kOtherGross, [&](WeighingListBase& list) {
        // The search for '1' is run by btnFind below, and its single hit opens the window expected
        // here.
        list.edtValue->setText("1");
        expectWeighing(kOtherGross, 1, [&](WeighingWindowBase& window) {
            EXPECT_EQ(window.field("edtLYD")->text(), "河东");
            // Because the gross is typed, 是否毛重修改 is stored as 是.
            typeAndTake(window, "30000");
            window.bbnOK->click();
        });
        list.btnFind->click();
    });
    EXPECT_EQ(column(kOtherGross, "concat_ws('/',毛重,流程号,是否毛重修改,flag1)", 1), "30000/2/是/0");
    EXPECT_NE(stored("密码2", 1, "foodotherin_key"), "");

    weighbridgeShowing(10250);
    withList(kOtherTare, [&](WeighingListBase& list) {
        expectWeighing(kOtherTare, 1, [&](WeighingWindowBase& shown) {
            auto& window = dynamic_cast<TfmOther_RKKJ2&>(shown);
            // External windows group thousands, e.g. 30000 as '30,000', whereas the outbound
            // window shows a plain '12000'.
            EXPECT_EQ(window.field("edtMZ")->text(), "30,000");
            ASSERT_TRUE(ledShows(window, "010250"));
            dialogs.expectModal("TfmOther_RKKJ_Photo", [](QDialog&) { return 0; });
            window.bbnSnap->click();
            EXPECT_EQ(window.weightEdit->text(), "10,250");
            // Net = gross − tare = 30000 − 10250 = 19750; NetWeight keeps the same value
            // unformatted.
            EXPECT_EQ(window.field("edtJZ")->text(), "19,750");
            EXPECT_EQ(window.NetWeight, 19750);
            window.bbnOK->click();
        });
        list.openWeighing();
    });
    EXPECT_EQ(
        env.admin.queryText("select concat_ws('/',皮重,毛重-皮重,流程号,flag1,是否皮重修改,皮重员,空检MAC) "
                            "from foodotherin where 凭证号=1"),
        "10250/19750/3/1/否/李四/00:1A:2B:3C:4D:5E");
    EXPECT_NE(stored("密码3", 1, "foodotherin_key"), "");
    EXPECT_TRUE(QFile::exists(photo("1_KJ1.jpg", "otherphoto")));
    EXPECT_EQ(env.admin.queryText("select concat(凭证号,类型) from foodotherin_verify"), "1凭证空检");
}

// Each refused input shows its message and leaves the confirm buttons disabled; the last one
// equals the gross, which would give a net of 0.
TEST_F(Road, ExternalTareRefusesNoWeightAndNoNetWeight) {
    waiting(kOtherTare, 5);
    TfmOther_RKKJ2 window(env.main.get(), {"一分厂", 5}, hestova::OpenedFromList);
    window.show();
    const std::pair<const char*, const char*> refused[] = {
        {"", "空检斤数必须是大于0的整数！"},
        {"1o250", "空检斤数必须是大于0的整数！"},
        {"30000", "净重必须大于0：空检斤数不能达到毛重30,000公斤！"},
    };
    // The message is modal, so its expectation has to be registered before the take that raises
    // it.
    for (const auto& [typed, message] : refused) {
        dialogs.expectMessage(message);
        typeAndTake(window, typed);
        EXPECT_FALSE(confirmsEnabled(window)) << typed;
    }
    // After three refusals a valid take still enables confirming: 30000 − 11250 = 18750.
    typeAndTake(window, "11,250"); // a re-take reads the grouped weight it showed
    EXPECT_EQ(window.field("edtJZ")->text(), "18,750");
    window.bbnOK->click();
    EXPECT_EQ(stored("concat(皮重,是否皮重修改)", 5, "foodotherin"), "11250是");
}

// A single window moves between vouchers with its own search, and a weight taken before the search
// must not carry over to the next voucher.
TEST_F(Road, OutboundWindowSearchShowsTheVoucherButStoresOnlyAfterATake) {
    waiting(kOutTare, 7);
    waiting(kOutTare, 8, {{"司机姓名", "王小明"}});
    auto window = std::make_unique<hestova::workflows::TfmOut_RKKJ2>(
        env.main.get(), hestova::VoucherKey{"一分厂", 7}, hestova::OpenedFromList);
    window->show();
    // Voucher 7 is stored with 11000, and bbnOKNew keeps the window open for the search that
    // follows.
    typeAndTake(*window, "11000");
    window->bbnOKNew->click();
    // '小明' finds voucher 8, whose driver is '王小明'.
    window->edtCondition->setCurrentText("姓名");
    window->edtValue->setText("小明");
    window->cxButton1->click();
    EXPECT_EQ(window->voucher().number, 8);
    EXPECT_EQ(window->field("edtXM")->text(), "王小明");
    EXPECT_FALSE(confirmsEnabled(*window)); // the previous truck's weight is not stored for it
    EXPECT_EQ(stored("皮重", 8, "foodout"), "");

    // A search with no hit clears the fields and leaves no voucher, so a take only shows the
    // message.
    window->edtValue->setText("没有这个人");
    window->cxButton1->click();
    EXPECT_EQ(window->field("edtXM")->text(), "");
    EXPECT_EQ(window->field("edtPZH")->text(), "");
    dialogs.expectMessage("没有要称重的凭证，请先搜索凭证！");
    typeAndTake(*window, "11000");
    EXPECT_FALSE(confirmsEnabled(*window));
}

class EveryStep : public Road, public ::testing::WithParamInterface<Step> {};

TEST_P(EveryStep, ApprovedReweighIsFoundAndUsedUp) {
    const Step& step = GetParam();
    // Voucher 20 waits normally, while voucher 21 also has its re-weigh request approved.
    waiting(step, 20);
    waiting(step, 21, {{step.reweigh, "批准"}});
    withList(step, [&](WeighingListBase& list) {
        EXPECT_EQ(list.vouchers().recordCount(), 2);
        // Filtering by '复称' leaves only voucher 21, and that single hit opens on its own.
        list.edtLX->setCurrentText("复称");
        expectWeighing(step, 21, [](WeighingWindowBase& window) {
            typeAndTake(window, "8000");
            window.bbnOK->click();
        });
        list.btnFind->click();
        EXPECT_EQ(list.vouchers().recordCount(), 0); // refreshed: no approved re-weigh is left
    });
    // For voucher 21: weight 8000, request 是, typed 是, and 流程号 one past before, e.g. 2 for
    // OutboundTare.
    EXPECT_EQ(column(step,
                     std::string("concat_ws('/',") + step.weight + "," + step.reweigh + "," +
                         step.typedColumn + ",流程号)",
                     21),
              "8000/是/是/" + std::to_string(step.before + 1));
    EXPECT_EQ(column(step, step.reweigh, 20), "否");
}

TEST_P(EveryStep, WindowStartsWithAZeroLedAndTheStoredWeightWhereItsStepShowsIt) {
    const Step& step = GetParam();
    waiting(step, 50, {{step.weight, 9000}}); // an approved re-weigh keeps the weight of the first
    // Only the outbound table shows the stored 9000 in the weight field; external windows start
    // with it empty.
    const bool showsStored = std::string(step.table) == "foodout";
    dialogs.expectModal(step.window, [&](QDialog& shown) {
        auto& window = static_cast<WeighingWindowBase&>(shown);
        EXPECT_EQ(window.led->Text(), "000000");
        EXPECT_EQ(window.led->LightColor(), QColor(0, 255, 0));
        EXPECT_EQ(window.weightEdit->text(), showsStored ? "9000" : "");
        window.cxButton2->click();
        return 0;
    });
    // Opened directly by window class and step name, bypassing the list.
    hestova::openWorkingWindow({step.window, step.name}, env.main.get(), {"一分厂", 50},
                               hestova::OpenedFromList);
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_P(EveryStep, RefreshesFromTheWeighingWindowNeverOpenIt) {
    const Step& step = GetParam();
    waiting(step, 30);
    waiting(step, 31);
    waiting(step, 32);
    // These are the first weighing of their table; their list refreshes when a weight is stored,
    // while the other two steps refresh only when the window closes.
    const bool afterStore =
        std::string(step.name) == "OutboundTare" || std::string(step.name) == "ExternalGross";
    withList(step, [&](WeighingListBase& list) {
        list.edtValue->setText("30");
        expectWeighing(step, 30, [&](WeighingWindowBase& window) {
            typeAndTake(window, "8000");
            window.bbnOKNew->click();
            // A refresh at the store lists the two vouchers still waiting; without it the list,
            // filtered to '30', still holds just that voucher.
            EXPECT_EQ(list.vouchers().recordCount(), afterStore ? 2 : 1);
            window.cxButton2->click();
        });
        list.btnFind->click();
        if (afterStore) {
            // Refreshed at the store: the next single hit opens.
            EXPECT_EQ(list.SkipAutoOpen, 0);
            list.edtValue->setText("31");
            expectWeighing(step, 31);
            list.btnFind->click();
            return;
        }
        // Refreshed at the close, finding two: the next single hit is held back, the one after opens.
        EXPECT_EQ(list.vouchers().recordCount(), 2);
        // With SkipAutoOpen at 1, the first search for 31 leaves one row but opens nothing, and
        // the second search opens it.
        EXPECT_EQ(list.SkipAutoOpen, 1);
        list.edtValue->setText("31");
        list.btnFind->click();
        EXPECT_EQ(list.vouchers().recordCount(), 1);
        list.edtValue->setText("31");
        expectWeighing(step, 31);
        list.btnFind->click();
    });
    EXPECT_EQ(dialogs.pending(), 0u);
    // Voucher 30 moved on one step, e.g. from 2 to 3 for OutboundGross.
    EXPECT_EQ(column(step, "流程号", 30), std::to_string(step.before + 1));
}

// Test names end in the step's name, e.g.
// Steps/EveryStep.RefreshesFromTheWeighingWindowNeverOpenIt/OutboundTare.
INSTANTIATE_TEST_SUITE_P(Steps, EveryStep, ::testing::Values(kOutTare, kOutGross, kOtherGross, kOtherTare),
                         [](const ::testing::TestParamInfo<Step>& info) {
                             return std::string(info.param.name);
                         });

// '河' matches '河东' and '东河' but not '山西', so a source matches wherever the text appears in it, not
// only at its start.
TEST_F(Road, ExternalListFindsSourcesContainingTheText) {
    waiting(kOtherGross, 40, {{"来源地", "河东"}});
    waiting(kOtherGross, 41, {{"来源地", "东河"}});
    waiting(kOtherGross, 42, {{"来源地", "山西"}});
    withList(kOtherGross, [&](WeighingListBase& list) {
        list.edtCondition->setCurrentText("来源地");
        list.edtValue->setText("河");
        list.btnFind->click();
        EXPECT_EQ(list.vouchers().recordCount(), 2);
    });
}

} // namespace
} // namespace weighing_testing
