// The entry windows of the three voucher kinds on one table, then what the outbound and
// external-purchase entries add: drivers, destinations, sources, the clear, seals and prints.
#include "HestovaEnvironment.h"
#include "RibbonActions.h"
#include "TDM.h"
#include "TfmLuRu.h"
#include "TfmMain.h"
#include "TfmOther_LuRu.h"
#include "TfmOut_LuRu.h"
#include "TfmWait.h"
#include "WindowOpener.h"
#include "WorkflowWindows.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hestova::workflows::DriverEntryWindow;
using hestova::workflows::EntryProfile;
using hestova::workflows::TfmEntryWindow;
using hestova::workflows::TfmLuRu;
using hestova::workflows::TfmOther_LuRu;
using hestova::workflows::TfmOut_LuRu;
using zv::forms::testing::ScriptedDialogs;

// Describes one mandatory field: the control, a value that satisfies it, and the message expected
// while it is empty.
struct Check {
    const char* control;
    const char* typed;
    const char* message;
};

// One voucher kind: its window, and what the test expects of it.
struct Kind {
    const char* name;
    // Returns the kind's EntryProfile. The tests read the counter's table, ini section and key,
    // the print switch code, the entry module, the caption and the window class from it.
    const EntryProfile& (*profile)();
    std::function<std::unique_ptr<TfmEntryWindow>(QWidget*, int)> open;
    const char* action;             // ribbon action
    std::vector<Check> checks;      // mandatory fields, in the order they are checked
    std::vector<const char*> kept;  // buttons a read-only user keeps
    std::vector<const char*> clear; // controls emptied by the clear
};

// Lets gtest print a Kind by its name in failure output instead of dumping its bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

// Adapts each window's (owner, right level) constructor to the shape of Kind::open.
template <typename Window>
std::unique_ptr<TfmEntryWindow> make(QWidget* owner, int rightLevel) {
    return std::make_unique<Window>(owner, rightLevel);
}

// The tests index this array by position: 0 is inbound, 1 is outbound, 2 is external. Inbound has
// no mandatory checks and no clear list, and the DriverKind suite is instantiated with entries 1
// and 2 only.
const Kind kKinds[] = {
    {"Inbound", &TfmLuRu::Profile, make<TfmLuRu>, "actLuRu", {}, {"bbnCancel", "cxButton1"}, {}},
    {"Outbound",
     &TfmOut_LuRu::Profile,
     make<TfmOut_LuRu>,
     "actOut_Luru",
     {{"edtYLPM", "玉米", "请选择原粮品名！"},
      {"edtSGXZ", "议价", "请选择出库性质！"},
      {"edtXM", "张三", "请输入司机姓名！"},
      {"edtCMBZ", "大货车", "请输入车马标志！"}},
     {"bbnCancel", "bbnSetDefault"},
     {"edtXM", "edtSFZ", "cxDBMaskEdit10", "edtMDD", "cxDBComboBox2", "cxDBMaskEdit7", "cxDBMaskEdit11",
      "edtDanjia", "edtCPHM", "edtCMBZ"}},
    {"External",
     &TfmOther_LuRu::Profile,
     make<TfmOther_LuRu>,
     "actOther_Luru",
     {{"edtYLPM", "玉米", "请选择原粮品名！"},
      {"edtYLLX", "玉米原粮", "请选择原粮类型！"},
      {"edtLYD", "河东", "请输入来源地！"},
      {"edtCPHM", "鲁B777", "请输入车牌号码！"},
      {"edtCMBZ", "大货车", "请输入车马标志！"}},
     {"bbnCancel", "bbnSetDefault"},
     {"edtXM", "edtSFZ", "cxDBMaskEdit10", "cxDBMaskEdit11", "edtLYD", "edtYLLX", "edtDanjia", "edtCPHM",
      "edtCMBZ"}},
};

// All tests in the suite share one environment and one logged-in user. The constructor resets the
// voucher tables, switches and counters before each test, and tests that change shared ini
// defaults put them back themselves.
class EntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Window registration comes first, before the environment is built and the login runs.
        hestova::registerWorkflowWindows();
        environment = new hestova::testing::HestovaEnvironment;
        auto& env = *environment;
        env.addUser("li", "李四", "pw", {"301:录入员"});
        env.addCornBaseData();
        // 钱师傅 has a null 序号 and 韩师傅 an empty one. The driver-pick tests rely on both, to show how
        // a driver without a usable 序号 is listed and picked.
        env.admin.exec(
            "insert into 司机表(序号,司机姓名,司机身份证,司机驾驶证,司机电话,车牌号,车马标志) values "
            "('7','王师傅','110','J110','13800000001','鲁A7','大货车'),"
            "('12','赵师傅','120','J120','13800000002','鲁A12','拖拉机'),"
            "(null,'钱师傅','130','J130','13800000003','鲁A13','大货车'),"
            "('','韩师傅','140','J140','13800000004','鲁A14','拖拉机')"); // listed in this order
        env.admin.exec("insert into 目的地表(目的地,接货人,接货人电话) values ('济南库','钱经理','0531-1')");
        env.writeIni("录入", "水分", "16.5");
        env.writeIni("录入", "车马标志", "大货车");
        for (const char* section : {"出库", "外购"})
            env.writeIni(section, "收购性质", "议价");
        env.printIntoPdfFolder();
        // Role 301's read and edit rights are set to '1' before the login below.
        env.admin.exec("update 角色权限表 set 权限='1' where 角色名='301' and 控制编码 in ('read','edit')");
        EXPECT_TRUE(env.login("li", "pw"));
        // The standard-price test asserts that PriceMode is 标准单价 after this load.
        env.main->LoadPriceMode();
    }
    static void TearDownTestSuite() {
        delete environment;
        environment = nullptr;
    }

    // Runs before every test. It empties the voucher, key and verify tables, sets switch codes
    // 10011, 20011, 30011 and 1004 back to '0', and resets the three counter keys to "0". Each
    // test therefore starts at voucher 1 with those switches off.
    EntryTest() : env(*environment) {
        for (const char* table : {"foodin", "foodin_key", "foodout", "foodotherin", "foodotherin_key",
                                  "foodout_verify", "foodotherin_verify", "foodin_verify"})
            env.admin.exec(std::string("delete from ") + table);
        for (const int code : {10011, 20011, 30011, 1004})
            env.admin.exec("update sysvexo set content='0' where code=?", {code});
        for (const auto& [section, key] :
             {std::pair{"录入", "入库凭证号"}, {"出库", "出库凭证号"}, {"外购", "外购凭证号"}})
            env.writeIni(section, key, "0");
        // The branch scopes every stored() query. The MAC is what
        // MandatoryFieldsAreAskedForInOrder expects to find in the saved row.
        env.main->Branch = "一分厂";
        env.main->TerminalMac = "00:1A:2B:3C:4D:5E";
        env.clearPrinted();
    }

    // The default right level 2 lets the window save. ReadOnlyUserFillsButCannotSave passes 1
    // instead.
    std::unique_ptr<TfmEntryWindow> open(const Kind& kind, int rightLevel = 2) {
        auto window = kind.open(env.main.get(), rightLevel);
        window->show();
        return window;
    }

    // setText on its own does not emit textEdited, so the signal is emitted by hand to run the
    // window's edit handlers. A list control is typed into through its combo's line edit.
    static void type(TfmEntryWindow& window, const char* control, const QString& text) {
        QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
        line->setText(text);
        emit line->textEdited(text);
    }

    // Types into a box as an operator does: focus, select all, keys.
    static void keyIn(TfmEntryWindow& window, const char* control, const QString& text) {
        window.control(control)->setFocus(Qt::MouseFocusReason);
        QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
        line->selectAll();
        // keyClicks with an empty string sends no key, which would leave the selected text in
        // place. Delete is sent instead so the box really ends up empty.
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, text);
    }

    // Chooses an item of a list as the operator does: the list takes it, then reports it.
    static void choose(TfmEntryWindow& window, const char* control, const QString& item) {
        QComboBox* list = window.list(control);
        const int index = list->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        list->setCurrentIndex(index);
        emit list->textActivated(item);
    }

    // The window is made active so that the key clicks, Tab moves and hasFocus checks that follow
    // reach it.
    std::unique_ptr<TfmEntryWindow> openActive(const Kind& kind) {
        auto window = open(kind);
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    // column is pasted into the SQL, so callers pass expressions such as concat_ws(...). The
    // result is read for branch 一分厂 and the given 凭证号.
    std::string stored(const std::string& table, const std::string& column, int number) {
        return env.admin.queryText(
            "select " + column + " from " + table + " where 分厂='一分厂' and 凭证号=?", {number});
    }

    static inline hestova::testing::HestovaEnvironment* environment = nullptr;
    hestova::testing::HestovaEnvironment& env;
    // A message must be announced with expectMessage before the action that shows it. pending()
    // counts announced messages that have not been shown yet.
    ScriptedDialogs dialogs;
};

class EveryKind : public EntryTest, public ::testing::WithParamInterface<Kind> {};

// Traced below: the table holds 57 for 一分厂 and the ini holds 40, giving 58 with the ini raised to
// 57. The ini then holds 100 against a table maximum of 57, giving 101 with the ini left at 100.
// The 二分厂 row at 900 is ignored.
TEST_P(EveryKind, NumbersFollowTheTableAndTheIniFloor) {
    const Kind& kind = GetParam();
    const hestova::workflows::VoucherCounter& counter = kind.profile().flow.counter;
    const std::string table = counter.table;
    auto window = open(kind);
    EXPECT_EQ(window->text("edtPZH"), "1");
    EXPECT_EQ(env.readIni(counter.iniSection, counter.iniKey), "0");

    env.admin.exec("insert into " + table + "(分厂,凭证号) values ('一分厂',57),('二分厂',900)");
    env.writeIni(counter.iniSection, counter.iniKey, "40");
    window->NewVoucher();
    EXPECT_EQ(window->text("edtPZH"), "58");
    EXPECT_EQ(env.readIni(counter.iniSection, counter.iniKey), "57");

    env.writeIni(counter.iniSection, counter.iniKey, "100");
    window->NewVoucher();
    EXPECT_EQ(window->text("edtPZH"), "101");
    EXPECT_EQ(env.readIni(counter.iniSection, counter.iniKey), "100");
}

// "66" has fewer than three characters, so the grade stays 三等. "700" gives 二等. "600" is outside
// the grades, so it raises the box and empties both 容重 and 等级. The lookup runs on the key release.
TEST_P(EveryKind, GradeIsLookedUpFromThreeCharactersOn) {
    auto window = open(GetParam());
    EXPECT_EQ(window->text("edtDJ"), "三等"); // the default 660
    QComboBox* testWeight = window->list("edtRZ");
    type(*window, "edtRZ", "66");
    QTest::keyRelease(testWeight, Qt::Key_6);
    EXPECT_EQ(window->text("edtDJ"), "三等");
    type(*window, "edtRZ", "700");
    QTest::keyRelease(testWeight, Qt::Key_0);
    EXPECT_EQ(window->text("edtDJ"), "二等");
    type(*window, "edtRZ", "600");
    dialogs.expectMessage("容重输入有误！超出了容重范围");
    QTest::keyRelease(testWeight, Qt::Key_0);
    EXPECT_EQ(window->text("edtDJ"), "");
    EXPECT_EQ(window->text("edtRZ"), "");
}

// A default 容重 outside the grades (a depot's grades start above 660) is left empty as the window
// fills its defaults, without a box; the clerk typing it meets the box.
TEST_P(EveryKind, ADefaultTestWeightOutsideTheGradesIsLeftEmptyWithoutABox) {
    // After opening, the section's 容重 is written back to 660 because the environment is shared.
    // That restore happens after the window has already read 600 or 640, so the emptied box shows
    // those values were refused without a dialog.
    const char* section = GetParam().profile().flow.counter.iniSection;
    env.writeIni(section, "容重", "600");
    auto window = open(GetParam());
    env.writeIni(section, "容重", "660");
    EXPECT_EQ(window->text("edtRZ"), "");
    EXPECT_EQ(window->text("edtDJ"), "");
    env.writeIni(section, "容重", "640");
    window->NewVoucher();
    env.writeIni(section, "容重", "660");
    EXPECT_EQ(window->text("edtRZ"), "");
    EXPECT_TRUE(dialogs.shown().empty());

    type(*window, "edtRZ", "640");
    dialogs.expectMessage("容重输入有误！超出了容重范围");
    QTest::keyRelease(window->list("edtRZ"), Qt::Key_0);
    EXPECT_EQ(window->text("edtRZ"), "");
}

TEST_P(EveryKind, ReadOnlyUserFillsButCannotSave) {
    const Kind& kind = GetParam();
    auto window = open(kind, 1);
    // Every push button is checked: only the names listed in kind.kept may stay enabled for right
    // level 1.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const bool kept = std::ranges::find(kind.kept, button->objectName()) != kind.kept.end();
        EXPECT_EQ(button->isEnabled(), kept) << button->objectName().toStdString();
    }
    for (const Check& check : kind.checks)
        type(*window, check.control, check.typed);
    type(*window, "edtXM", "张三");
    EXPECT_FALSE(window->SaveEntry());
    window->bbnOKClick();
    // Neither SaveEntry nor the OK click stored anything, so the kind's table is still empty.
    EXPECT_EQ(env.admin.queryText(std::string("select count(*) from ") + kind.profile().flow.counter.table),
              "0");
}

// Looks up the kind's ribbon action by name and checks that it carries the kind's entry module.
// The modal window it opens is intercepted by its class, its caption and right level are checked,
// and result 0 is returned.
TEST_P(EveryKind, RibbonActionOpensTheWindowWithTheRightOnItsModule) {
    const Kind& kind = GetParam();
    const auto actions = hestova::ribbonActions();
    const auto action =
        std::ranges::find(actions, std::string_view(kind.action), &hestova::RibbonAction::name);
    ASSERT_NE(action, actions.end());
    EXPECT_EQ(action->rightModule, kind.profile().flow.entryModule);
    dialogs.expectModal(kind.profile().windowClass, [&](QDialog& shown) {
        auto& window = dynamic_cast<TfmEntryWindow&>(shown);
        EXPECT_EQ(window.windowTitle(), kind.profile().caption);
        EXPECT_EQ(window.RightLevel, 2);
        return 0;
    });
    hestova::openWindow(*action, env.main.get());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

// The kinds with a driver: mandatory fields, the clear, new vouchers and what a save stores.
class DriverKind : public EntryTest, public ::testing::WithParamInterface<Kind> {};

// All mandatory fields are emptied first. Each save then names only the first field still empty,
// in kind.checks order, and moves focus to it. Filling that field lets the next save reach the
// next one, until the last save stores voucher 1.
TEST_P(DriverKind, MandatoryFieldsAreAskedForInOrder) {
    const Kind& kind = GetParam();
    auto window = open(kind);
    for (const Check& check : kind.checks)
        type(*window, check.control, "");
    for (const Check& check : kind.checks) {
        dialogs.expectMessage(check.message);
        EXPECT_FALSE(window->SaveEntry()) << check.message;
        EXPECT_EQ(dialogs.shown().back().caption, "提醒");
        EXPECT_EQ(dialogs.shown().back().flags, unsigned(zv::forms::MB_ICONERROR));
        EXPECT_EQ(window->focusWidget(), window->control(check.control)) << check.control;
        type(*window, check.control, check.typed);
    }
    EXPECT_TRUE(window->SaveEntry());
    EXPECT_EQ(stored(kind.profile().flow.counter.table, "concat(流程号,录入员,MAC)", 1),
              "1李四00:1A:2B:3C:4D:5E");
}

// Printing is switched on just before the clear. The OK caption reading 确认并打印 afterwards shows the
// clear re-reads the switch along with the defaults: 杂质 comes back to 1.0 and 品名 to 玉米. edtDanjia
// gets a number because it is a price box.
TEST_P(DriverKind, ClearEmptiesThePartyAndVehicleAndReloadsTheDefaults) {
    const Kind& kind = GetParam();
    auto window = open(kind);
    auto& entry = dynamic_cast<DriverEntryWindow&>(*window);
    for (const char* control : kind.clear)
        type(*window, control, control == std::string("edtDanjia") ? "1500" : "x");
    type(*window, "edtZZ", "3.5");
    env.admin.exec("update sysvexo set content='1' where code=?", {kind.profile().flow.entry.printSwitch});
    entry.bbnClear->click();
    for (const char* control : kind.clear)
        EXPECT_EQ(window->text(control), "") << control;
    EXPECT_EQ(window->text("edtZZ"), "1.0");
    EXPECT_EQ(window->text("edtYLPM"), "玉米");
    EXPECT_EQ(window->bbnOK->text(), "确认并打印");

    // The defaults stored are those of the next vouchers.
    type(*window, "edtZZ", "2.0");
    dialogs.expectMessage("设置默认值成功！");
    window->bbnSetDefault->click();
    // bbnSetDefault writes 杂质 into the kind's ini section, and NewVoucher reads it back. The ini
    // is set to 1.0 again afterwards because the environment is shared by later tests.
    EXPECT_EQ(env.readIni(kind.profile().flow.counter.iniSection, "杂质"), "2.0");
    window->NewVoucher();
    EXPECT_EQ(window->text("edtZZ"), "2.0");
    env.writeIni(kind.profile().flow.counter.iniSection, "杂质", "1.0");
}

// With printing off the captions are 关闭 and 生成新凭证. bbnOKNew stores voucher 1 and opens voucher 2
// with vehicle and price emptied. The stored 660.0, 三等 and 1.0 are the defaults filled when the
// window opened.
TEST_P(DriverKind, SaveAndNewStartsTheNextVoucher) {
    const Kind& kind = GetParam();
    auto window = open(kind);
    EXPECT_EQ(window->bbnOK->text(), "确认并关闭");
    EXPECT_EQ(window->bbnOKNew->text(), "确认并生成新凭证");
    for (const Check& check : kind.checks)
        type(*window, check.control, check.typed);
    type(*window, "edtDanjia", "2400.5");
    window->bbnOKNew->click();
    EXPECT_EQ(window->text("edtPZH"), "2");
    EXPECT_EQ(window->text("edtCMBZ"), "");
    EXPECT_EQ(window->text("edtDanjia"), "");
    const std::string table = kind.profile().flow.counter.table;
    EXPECT_EQ(stored(table, "concat_ws('/',原粮品名,车马标志,实际单价,容重,等级,杂质)", 1),
              "玉米/大货车/2400.5/660.0/三等/1.0");
    EXPECT_EQ(env.printedText(), "printed 0 files");
}

// Only outbound and external take a driver, so inbound is left out of this suite.
INSTANTIATE_TEST_SUITE_P(Kinds, DriverKind, ::testing::Values(kKinds[1], kKinds[2]),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EntryTest, OutboundDriverAndDestinationPicks) {
    auto window = open(kKinds[1]);
    auto& entry = dynamic_cast<TfmOut_LuRu&>(*window);
    // Listed drivers read "序号-name"; picking one fills name, ID card, licence, phone, plate and
    // vehicle from its 司机表 row.
    choose(entry, "edtXM", "12-赵师傅");
    const std::pair<const char*, const char*> driver[] = {
        {"edtXM", "赵师傅"},        {"edtSFZ", "120"},
        {"cxDBMaskEdit11", "J120"}, {"cxDBMaskEdit10", "13800000002"},
        {"edtCPHM", "鲁A12"},       {"edtCMBZ", "拖拉机"}};
    for (const auto& [control, text] : driver)
        EXPECT_EQ(entry.text(control), text) << control;

    choose(entry, "edtMDD", "济南库");
    EXPECT_EQ(entry.text("cxDBComboBox2"), "钱经理");
    EXPECT_EQ(entry.text("cxDBMaskEdit7"), "0531-1");
    type(entry, "edtMDD", "青岛港"); // typed, not listed
    // A destination typed rather than listed empties the receiver and phone when the list closes
    // up.
    entry.edtMDDCloseUp();
    EXPECT_EQ(entry.text("cxDBComboBox2"), "");
    EXPECT_EQ(entry.text("cxDBMaskEdit7"), "");

    // Stored with its stamp, without a seal; printed as step 7 when 20011 is "1".
    choose(entry, "edtMDD", "济南库");
    type(entry, "edtSGXZ", "议价");
    env.admin.exec("update sysvexo set content='1' where code=20011");
    entry.NewVoucher();
    choose(entry, "edtXM", "7-王师傅");
    choose(entry, "edtMDD", "济南库");
    type(entry, "edtSGXZ", "议价");
    entry.bbnOK->click();
    EXPECT_EQ(entry.result(), QDialog::Accepted);
    EXPECT_EQ(
        stored("foodout", "concat_ws('/',司机姓名,司机身份证,车牌号,目的地,接货人,接货人电话,流程号)", 1),
        "王师傅/110/鲁A7/济南库/钱经理/0531-1/1");
    // No row in foodotherin_key shows the outbound save wrote nothing to the external kind's seal
    // table.
    EXPECT_EQ(env.admin.queryText("select count(*) from foodotherin_key"), "0");
    EXPECT_NE(env.printedText().find("王师傅"), std::string::npos) << env.printedText();
    EXPECT_EQ(env.admin.queryText("select concat(凭证号,类型) from foodout_verify"), "1凭证质检");
}

TEST_F(EntryTest, OutboundFormFollowsTheMoisture) {
    auto window = open(kKinds[1]);
    type(*window, "edtSF", "16");
    QTest::keyRelease(window->list("edtSF"), Qt::Key_6);
    EXPECT_EQ(window->text("edtXT"), "半干粮");
    // Choosing by index 0 avoids relying on how the list spells its first item.
    choose(*window, "edtSF", window->list("edtSF")->itemText(0)); // 14
    EXPECT_EQ(window->text("edtXT"), "干粮");
}

// A plate or a source chosen after a driver was picked stays as chosen, by every way of choosing it;
// so does a plate typed before a source is chosen.
TEST_F(EntryTest, APlateOrSourceChosenAfterADriverStaysChosen) {
    // The 二分厂 row puts 鲁C9 and 河西 into the plate and source lists, which offer values from every
    // branch.
    env.admin.exec("insert into foodotherin(分厂,凭证号,来源地,车牌号) values ('二分厂',5,'河西','鲁C9')");
    const struct {
        const char* way;
        std::function<void(TfmEntryWindow&, const char*, const QString&)> choose;
    } ways[] = {
        {"the mouse",
         [](TfmEntryWindow& w, const char* control, const QString& entry) {
             zv::forms::testing::pickWithTheMouse(w.list(control), entry);
         }},
        {"letters, Tab",
         [](TfmEntryWindow& w, const char* control, const QString& entry) {
             keyIn(w, control, "");
             zv::forms::testing::commitText(w.list(control), entry);
             QTest::keyClick(w.control(control), Qt::Key_Tab);
         }},
        {"letters, Enter",
         [](TfmEntryWindow& w, const char* control, const QString& entry) {
             keyIn(w, control, "");
             zv::forms::testing::commitText(w.list(control), entry);
             QTest::keyClick(w.control(control), Qt::Key_Return);
         }},
        {"Down", // the only entry of the list
         [](TfmEntryWindow& w, const char* control, const QString&) {
             w.control(control)->setFocus(Qt::TabFocusReason);
             QTest::keyClick(w.control(control), Qt::Key_Down);
         }},
    };
    const struct {
        const char* what;
        const char* typedPlate; // before the choice
        const char* control;
        const char* entry;
        const char* stored; // 车牌号/来源地
    } choices[] = {
        {"a plate", nullptr, "edtCPHM", "鲁C9", "鲁C9/河东"},
        {"a source after a typed plate", "鲁D1", "edtLYD", "河西", "鲁D1/河西"},
    };
    // Every way of choosing is tried with every choice, each in a fresh active window, with the
    // picked driver's plate 鲁A7 asserted first. A stored plate other than 鲁A7 shows the choice
    // outlived the driver's fill.
    for (const auto& w : ways)
        for (const auto& c : choices) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.way);
            auto window = openActive(kKinds[2]);
            for (const Check& check : kKinds[2].checks)
                type(*window, check.control, check.typed);
            zv::forms::testing::pickWithTheMouse(window->list("edtXM"), "7-王师傅");
            ASSERT_EQ(window->text("edtCPHM"), "鲁A7");
            if (c.typedPlate) {
                keyIn(*window, "edtCPHM", "");
                zv::forms::testing::commitText(window->list("edtCPHM"), c.typedPlate);
            }
            w.choose(*window, c.control, c.entry);
            window->bbnOK->click();
            ASSERT_EQ(window->result(), QDialog::Accepted);
            EXPECT_EQ(env.admin.queryText("select concat_ws('/',车牌号,来源地,司机姓名) from foodotherin "
                                          "where 分厂='一分厂'"),
                      std::string(c.stored) + "/王师傅");
            env.admin.exec("delete from foodotherin where 分厂='一分厂'"); // its plate and source not listed
        }
}

TEST_F(EntryTest, ExternalListsOfferEveryBranchAndNoFormLookup) {
    // 鲁C5 belongs only to 二分厂, so finding it shows the plate list is not limited to the current
    // branch.
    env.admin.exec("insert into foodotherin(分厂,凭证号,来源地,车牌号) values ('二分厂',5,'河西','鲁C5')");
    auto window = open(kKinds[2]);
    EXPECT_EQ(window->focusWidget(), window->control("edtYLLX"));
    EXPECT_GE(window->list("edtCPHM")->findText("鲁C5"), 0); // plates of every branch
    EXPECT_EQ(window->text("edtXT"), "");                    // no form lookup here
}

// Switch 30011 set to '1' makes the OK caption 确认并打印. 收购性质 is emptied and no driver is typed, yet
// the save is accepted. The decrypted seal starts with the number 1 followed by "xx".
TEST_F(EntryTest, ExternalSaveIsSealedAndNeedsNeitherNatureNorDriver) {
    env.admin.exec("update sysvexo set content='1' where code=30011");
    auto window = open(kKinds[2]);
    EXPECT_EQ(window->bbnOK->text(), "确认并打印");
    for (const Check& check : kKinds[2].checks)
        type(*window, check.control, check.typed);
    type(*window, "edtSGXZ", "");
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(stored("foodotherin", "concat_ws('/',原粮类型,来源地,车牌号,流程号)", 1),
              "玉米原粮/河东/鲁B777/1");
    const QString seal = QString::fromStdString(stored("foodotherin_key", "密码1", 1));
    EXPECT_TRUE(fmWait->DecryptString(seal, env.main->SealKey).startsWith("1xx"));
    EXPECT_EQ(env.admin.queryText("select concat(凭证号,类型) from foodotherin_verify"), "1凭证质检");
}

// Quality and price values a grain voucher cannot hold are refused as their box is left and again at
// the save, naming the box; nothing is worked out from them and nothing is stored. The ends of the
// ranges are taken.
TEST_F(EntryTest, ImpossibleValuesAreRefusedAsTheBoxIsLeftAndAtTheSave) {
    // For each entry: keyIn alone shows nothing; Tab shows the named box and keeps focus in it;
    // price and grade stay unchanged; the OK click shows the box again and stores nothing. Finally
    // the previous text is typed back.
    const struct {
        int kind;
        const char* control;
        const char* typed;
        const char* message;
    } refused[] = {
        {0, "edtSF", "99999", "“水分”的数值超出范围！"},     {0, "edtSF", "-3", "“水分”的数值超出范围！"},
        {0, "edtSF", "100.1", "“水分”的数值超出范围！"},     {0, "edtRZ", "-700", "“容重”的数值超出范围！"},
        {0, "edtRZ", "0", "“容重”的数值超出范围！"},         {0, "edtRZ", "0.04", "“容重”的数值超出范围！"},
        {0, "edtZZ", "-5", "“杂质”的数值超出范围！"},        {0, "edtSM", "-1", "“生霉”的数值超出范围！"},
        {0, "edtZJM", "101", "“整精米”的数值超出范围！"},    {1, "edtSF", "-3", "“水分”的数值超出范围！"},
        {1, "edtRZ", "-700", "“容重”的数值超出范围！"},      {1, "edtZZ", "101", "“杂质”的数值超出范围！"},
        {1, "edtDanjia", "-1300", "“单价”的数值超出范围！"}, {2, "edtSF", "99999", "“水分”的数值超出范围！"},
        {2, "edtDanjia", "-1", "“单价”的数值超出范围！"},
    };
    // These values at the range limits are accepted. The external kind's 100.04 is kept with one
    // decimal place, as 100.0.
    const struct {
        int kind;
        std::vector<std::pair<const char*, const char*>> typed;
        const char* columns;
        const char* stored;
    } taken[] = {
        {0,
         {{"edtSF", "0"}, {"edtZZ", "100"}, {"edtSM", "100"}},
         "水分,杂质,生霉,实际单价",
         "0.0/100.0/100.0/1425.0"},
        {1, {{"edtSF", "100"}, {"edtZZ", "0"}, {"edtDanjia", "0"}}, "水分,杂质,实际单价", "100.0/0.0/0.0"},
        {2, {{"edtSF", "100.04"}, {"edtDanjia", "0"}}, "水分,实际单价", "100.0/0.0"}, // kept with one place
    };
    for (int k = 0; k < 3; ++k) {
        const Kind& kind = kKinds[k];
        SCOPED_TRACE(kind.name);
        const std::string table = kind.profile().flow.counter.table;
        auto window = open(kind);
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        type(*window, "edtXM", "张三");
        for (const Check& check : kind.checks)
            type(*window, check.control, check.typed);
        for (const auto& r : refused) {
            if (r.kind != k)
                continue;
            SCOPED_TRACE(std::string(r.control) + " " + r.typed);
            const QString before = window->text(r.control);
            const QString price = window->text("edtDanjia");
            const QString grade = window->text("edtDJ");
            keyIn(*window, r.control, r.typed);
            // pending() is 0 here, so no earlier expected message is still waiting. After Tab it
            // is 0 again, which means the box just announced was shown.
            EXPECT_EQ(dialogs.pending(), 0u);
            dialogs.expectMessage(r.message);
            QTest::keyClick(window->control(r.control), Qt::Key_Tab);
            // The short wait processes pending events, so the box raised on leaving the field has
            // been shown before the counts are checked.
            QTest::qWait(10);
            EXPECT_EQ(dialogs.pending(), 0u);
            EXPECT_TRUE(window->control(r.control)->hasFocus());
            // Price is compared only when the refused box is not the price box itself.
            if (std::string(r.control) != "edtDanjia") {
                EXPECT_EQ(window->text("edtDanjia"), price);
            }
            EXPECT_EQ(window->text("edtDJ"), grade);

            dialogs.expectMessage(r.message);
            window->bbnOK->click();
            EXPECT_EQ(dialogs.pending(), 0u);
            EXPECT_EQ(env.admin.queryText("select count(*) from " + table), "0");
            // Typing back the previous value lets the next refusal, and the taken saves after
            // them, start from a valid voucher.
            keyIn(*window, r.control, before);
        }
        for (const auto& t : taken) {
            if (t.kind != k)
                continue;
            for (const auto& [control, value] : t.typed) {
                keyIn(*window, control, value);
                QTest::keyClick(window->control(control), Qt::Key_Tab);
            }
            window->bbnOK->click();
            EXPECT_EQ(window->result(), QDialog::Accepted);
            EXPECT_EQ(stored(table, std::string("concat_ws('/',") + t.columns + ")", 1), t.stored);
        }
    }
}

// In the standard-price mode the price follows the moisture: a moisture that turns it negative is
// refused at the save naming the moisture typed, not the price box the inspector cannot change.
TEST_F(EntryTest, MoistureThatTurnsTheStandardPriceNegativeIsNamedAtTheSave) {
    // The test only holds in standard-price mode, so it stops unless the mode loaded at suite
    // setup is 标准单价.
    ASSERT_EQ(env.main->PriceMode, "标准单价");
    auto window = open(kKinds[0]);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    type(*window, "edtXM", "张三");
    const struct {
        const char* moisture;
        const char* refusal;
    } cases[] = {
        {"98", "“水分”的数值超出范围！水分为98时单价小于0。"}, // 100 − 84 × 1.2 = −0.8 % of 1220
        {"97", nullptr},                                       // 0.4 % of 1220: 4.88, 5 once rounded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moisture);
        keyIn(*window, "edtSF", c.moisture);
        QTest::keyClick(window->control("edtSF"), Qt::Key_Tab);
        // For the refused case, focus returns to the moisture box, not the price box, and foodin
        // stays empty.
        if (c.refusal) {
            dialogs.expectMessage(c.refusal);
            window->bbnOK->click();
            EXPECT_EQ(dialogs.pending(), 0u);
            EXPECT_TRUE(window->control("edtSF")->hasFocus());
            EXPECT_EQ(env.admin.queryText("select count(*) from foodin"), "0");
        } else {
            window->bbnOK->click();
            EXPECT_EQ(window->result(), QDialog::Accepted);
            EXPECT_EQ(stored("foodin", "concat_ws('/',水分,实际单价)", 1), "97.0/5.0");
        }
    }
}

TEST_F(EntryTest, PrintSwitchThatIsNoIntegerDoesNotPrint) {
    // '是' is not an integer, so neither switch turns printing on: captions stay 关闭 and nothing is
    // printed.
    env.admin.exec("update sysvexo set content='是' where code in (20011,30011)");
    for (const Kind* kind : {&kKinds[1], &kKinds[2]}) {
        auto window = open(*kind);
        EXPECT_EQ(window->bbnOK->text(), "确认并关闭");
        for (const Check& check : kind->checks)
            type(*window, check.control, check.typed);
        EXPECT_TRUE(window->SaveEntry());
    }
    EXPECT_EQ(env.printedText(), "printed 0 files");
}

TEST_F(EntryTest, DriverIdCardFillsNameAndNumber) {
    // The ID card is read only when switch 1004 is '1'. It is read when the window opens, and a
    // double-click on the emptied name box reads it again.
    env.putIdCard("姓名=周师傅\n公民身份号码=370101198001011234\n住址=济南市\n");
    env.admin.exec("update sysvexo set content='1' where code=1004");
    for (const Kind* kind : {&kKinds[1], &kKinds[2]}) {
        auto window = open(*kind);
        EXPECT_EQ(window->text("edtXM"), "周师傅");
        EXPECT_EQ(window->text("edtSFZ"), "370101198001011234");
        type(*window, "edtXM", "");
        QTest::mouseDClick(window->list("edtXM")->lineEdit(), Qt::LeftButton);
        EXPECT_EQ(window->text("edtXM"), "周师傅");
    }
}

// A driver chosen from the list by any way is stored and printed as a pick with the mouse stores it:
// the listed driver's name, ID card, licence, phone, plate and vehicle, where the driver has them.
// Down and Up walk the list from the driver shown, also over two drivers of one name, and a driver
// without a 序号 is listed by name and picked as well.
TEST_F(EntryTest, ADriverChosenByAnyWayIsStoredAndPrintedAsPicked) {
    const std::string wang = "王师傅/110/J110/13800000001/鲁A7/大货车"; // "7-王师傅", listed first
    const std::string zhao = "赵师傅/120/J120/13800000002/鲁A12/拖拉机";
    const std::string qian = "钱师傅/130/J130/13800000003/鲁A13/大货车"; // no 序号
    const std::string han = "韩师傅/140/J140/13800000004/鲁A14/拖拉机";  // an empty 序号
    // A namesake of "7-王师傅" without 序号, licence or plate, listed before or after him.
    const std::string namesake = "王师傅/111//13800000011/鲁B9/拖拉机"; // the plate typed before
    const std::string namesakeAfterWang = "王师傅/111//13800000011/鲁A7/拖拉机";
    const auto tab = [](TfmEntryWindow& w) {
        QTest::keyClick(w.control("edtXM"), Qt::Key_Tab);
    };
    // Builds a way that empties the name box, presses the given keys and then Tab.
    const auto keys = [](std::vector<Qt::Key> pressed) {
        return [pressed](TfmEntryWindow& w) {
            keyIn(w, "edtXM", "");
            for (const Qt::Key key : pressed)
                QTest::keyClick(w.control("edtXM"), key);
            QTest::keyClick(w.control("edtXM"), Qt::Key_Tab);
        };
    };
    // Each way names the driver row expected to be stored. withNamesake adds a second 王师傅 without
    // 序号 or licence before that way runs.
    const struct {
        const char* way;
        std::function<void(TfmEntryWindow&)> choose;
        const std::string& driver;
        bool withNamesake = false;
    } ways[] = {
        {"letters completed, Tab",
         [&](TfmEntryWindow& w) {
             // Typing "7" completes to the listed "7-王师傅", and "1" completes to "12-赵师傅".
             keyIn(w, "edtXM", "7");
             tab(w);
         },
         wang},
        {"letters completed, Enter",
         [](TfmEntryWindow& w) {
             keyIn(w, "edtXM", "1");
             QTest::keyClick(w.control("edtXM"), Qt::Key_Return);
         },
         zhao},
        {"letters completed, then the save", [](TfmEntryWindow& w) { keyIn(w, "edtXM", "7"); }, wang},
        {"Down on the empty box",
         [&](TfmEntryWindow& w) {
             keyIn(w, "edtXM", "");
             QTest::keyClick(w.control("edtXM"), Qt::Key_Down);
             tab(w);
         },
         wang},
        {"the mouse, Tab",
         [&](TfmEntryWindow& w) {
             zv::forms::testing::pickWithTheMouse(w.list("edtXM"), "12-赵师傅");
             tab(w);
         },
         zhao},
        {"Down twice on the empty box", keys({Qt::Key_Down, Qt::Key_Down}), zhao},
        {"Down three times", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}), qian},
        {"Down four times", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}), han},
        {"Down three times, Up", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}), zhao},
        {"the mouse, then Down",
         [&](TfmEntryWindow& w) {
             zv::forms::testing::pickWithTheMouse(w.list("edtXM"), "7-王师傅");
             QTest::keyClick(w.control("edtXM"), Qt::Key_Down);
             tab(w);
         },
         zhao},
        {"the mouse, a driver without 序号",
         [&](TfmEntryWindow& w) {
             zv::forms::testing::pickWithTheMouse(w.list("edtXM"), "钱师傅");
             tab(w);
         },
         qian},
        {"the name of a driver with an empty 序号, Tab",
         [&](TfmEntryWindow& w) {
             keyIn(w, "edtXM", "");
             zv::forms::testing::commitText(w.list("edtXM"), "韩师傅");
             tab(w);
         },
         han},
        {"Down three times over two drivers of one name", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}),
         zhao, true},
        {"Down twice, Up and Down twice over two drivers of one name",
         keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}), zhao, true},
        {"the plate typed, then the mouse on a driver without a plate",
         [&](TfmEntryWindow& w) {
             keyIn(w, "edtCPHM", "");
             zv::forms::testing::commitText(w.control("edtCPHM"), "鲁B9");
             zv::forms::testing::pickWithTheMouse(w.list("edtXM"), "王师傅");
             tab(w);
         },
         namesake, true},
        {"the mouse on a driver, then on his namesake without a licence or plate",
         [&](TfmEntryWindow& w) {
             zv::forms::testing::pickWithTheMouse(w.list("edtXM"), "7-王师傅");
             zv::forms::testing::pickWithTheMouse(w.list("edtXM"), "王师傅");
             tab(w);
         },
         namesakeAfterWang, true},
    };
    // Printing is switched on for each kind so the printout can be checked. The voucher table is
    // not emptied between ways, so the latest row by 流水号 is read.
    for (const Kind* kind : {&kKinds[1], &kKinds[2]}) {
        const std::string table = kind->profile().flow.counter.table;
        env.admin.exec("update sysvexo set content='1' where code=?",
                       {kind->profile().flow.entry.printSwitch});
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(kind->name) + ": " + w.way);
            // Removes the namesake a previous way may have added, so only ways with withNamesake
            // see him.
            env.admin.exec("delete from 司机表 where 序号 is null and 司机姓名='王师傅'");
            if (w.withNamesake)
                env.admin.exec(
                    "insert into 司机表(序号,司机姓名,司机身份证,司机驾驶证,司机电话,车牌号,车马标志) "
                    "values (null,'王师傅','111',null,'13800000011',null,'拖拉机')");
            env.clearPrinted();
            auto window = openActive(*kind);
            // The name, plate and vehicle checks are skipped so that the choice alone fills them.
            // The control name is searched as a substring of the space-separated list.
            for (const Check& check : kind->checks)
                if (std::string_view("edtXM edtCPHM edtCMBZ").find(check.control) == std::string_view::npos)
                    type(*window, check.control, check.typed);
            w.choose(*window);
            window->bbnOK->click();
            EXPECT_EQ(window->result(), QDialog::Accepted);
            EXPECT_EQ(env.admin.queryText("select concat_ws('/',司机姓名,司机身份证,ifnull(司机驾驶证,''),"
                                          "司机电话,车牌号,车马标志) from " +
                                          table + " order by 流水号 desc limit 1"),
                      w.driver);
            const std::string printed = env.printedText();
            const std::string name = w.driver.substr(0, w.driver.find('/'));
            EXPECT_NE(printed.find(name), std::string::npos) << printed;
            // The printout carries the plain name, never the list label's "序号-name" form.
            EXPECT_EQ(printed.find("-" + name), std::string::npos) << printed;
        }
    }
    // The namesake is removed at the end too, because the suite shares one database.
    env.admin.exec("delete from 司机表 where 序号 is null and 司机姓名='王师傅'");
}

// A name that is no longer the picked driver's takes back the ID card, licence and phone that the pick
// filled and the clerk left as they were; plate and vehicle stay. The picked name again keeps them.
TEST_F(EntryTest, ANameOverAPickedDriverIsNoLongerThatDriver) {
    // Builds a step that empties the name box and commits the given text, as typed letters do.
    const auto name = [](const QString& typed) {
        return [typed](TfmEntryWindow& w) {
            keyIn(w, "edtXM", "");
            zv::forms::testing::commitText(w.list("edtXM"), typed);
        };
    };
    const struct {
        const char* way;
        std::vector<std::function<void(TfmEntryWindow&)>> steps; // after 王师傅 was picked
        const char* stored;
    } ways[] = {
        {"another name", {name("张三")}, "张三////鲁A7/大货车"},
        {"the phone changed, then another name",
         {[](TfmEntryWindow& w) { keyIn(w, "cxDBMaskEdit10", "13900000009"); }, name("张三")},
         "张三///13900000009/鲁A7/大货车"},
        {"another name, then the picked one again",
         {name("张三"), name("王师傅")},
         "王师傅/110/J110/13800000001/鲁A7/大货车"},
        {"a letter taken back and typed again",
         {[](TfmEntryWindow& w) {
             QLineEdit* line = w.list("edtXM")->lineEdit();
             line->setFocus(Qt::MouseFocusReason);
             line->end(false);
             QTest::keyClick(line, Qt::Key_Backspace);
             zv::forms::testing::commitText(line, "傅");
         }},
         "王师傅/110/J110/13800000001/鲁A7/大货车"},
        {"the ID card of another driver read",
         {[this](TfmEntryWindow& w) {
             env.putIdCard("姓名=周师傅\n公民身份号码=370101198001011234\n住址=济南市\n");
             env.admin.exec("update sysvexo set content='1' where code=1004");
             QTest::mouseDClick(w.list("edtXM")->lineEdit(), Qt::LeftButton);
         }},
         "周师傅/370101198001011234///鲁A7/大货车"},
    };
    for (const Kind* kind : {&kKinds[1], &kKinds[2]})
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(kind->name) + ": " + w.way);
            // One way turns ID-card reading on, so it is turned off before every window opens.
            // Otherwise the card would fill the name at open.
            env.admin.exec("update sysvexo set content='0' where code=1004");
            auto window = openActive(*kind);
            for (const Check& check : kind->checks)
                if (std::string_view("edtXM edtCPHM edtCMBZ").find(check.control) == std::string_view::npos)
                    type(*window, check.control, check.typed);
            // Every way starts from 王师傅 picked with the mouse, which fills his ID card, licence,
            // phone, plate and vehicle.
            zv::forms::testing::pickWithTheMouse(window->list("edtXM"), "7-王师傅");
            for (const auto& step : w.steps)
                step(*window);
            window->bbnOK->click();
            ASSERT_EQ(window->result(), QDialog::Accepted);
            EXPECT_EQ(env.admin.queryText(
                          "select concat_ws('/',司机姓名,ifnull(司机身份证,''),ifnull(司机驾驶证,''),"
                          "ifnull(司机电话,''),车牌号,车马标志) from " +
                          std::string(kind->profile().flow.counter.table) + " order by 流水号 desc limit 1"),
                      w.stored);
        }
}

// Down on an empty list field takes its first entry, also in a list of one entry, with the pick's
// effect (the destination's receiver).
TEST_F(EntryTest, DownOnAnEmptyListFieldTakesItsFirstEntry) {
    auto window = openActive(kKinds[1]);
    type(*window, "edtXM", "张三");
    // edtCMBZ and edtMDD are each emptied, then Down and Tab are pressed. The receiver check after
    // the loop shows the destination pick also filled 接货人.
    for (const auto& [control, first] : {std::pair{"edtCMBZ", "大货车"}, {"edtMDD", "济南库"}}) {
        keyIn(*window, control, "");
        QTest::keyClick(window->control(control), Qt::Key_Down);
        QTest::keyClick(window->control(control), Qt::Key_Tab);
        EXPECT_EQ(window->text(control), first) << control;
    }
    EXPECT_EQ(window->text("cxDBComboBox2"), "钱经理");
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(stored("foodout", "concat_ws('/',车马标志,目的地,接货人,接货人电话)", 1),
              "大货车/济南库/钱经理/0531-1");
}

// Letters that are an entry choose that entry, not a longer one listed before it.
TEST_F(EntryTest, LettersThatAreAnEntryChooseIt) {
    // 河东村 is inserted before 河东, and the ASSERT confirms the list also offers it first.
    env.admin.exec(
        "insert into foodotherin(分厂,凭证号,来源地) values ('二分厂',5,'河东村'),('二分厂',6,'河东')");
    auto window = openActive(kKinds[2]);
    for (const Check& check : kKinds[2].checks)
        type(*window, check.control, check.typed);
    QComboBox* sources = window->list("edtLYD");
    ASSERT_LT(sources->findText("河东村"), sources->findText("河东"));
    sources->setFocus(Qt::TabFocusReason);
    sources->lineEdit()->selectAll();
    // The committed letters match 河东 exactly and are a prefix of 河东村. The stored 来源地 shows the
    // exact entry wins over the longer one listed earlier.
    zv::forms::testing::commitText(sources, "河东");
    EXPECT_EQ(window->text("edtLYD"), "河东");
    QTest::keyClick(sources, Qt::Key_Tab);
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(stored("foodotherin", "来源地", 1), "河东");
}

} // namespace
