/*
 * Drives the base-data editors through the fixture's scripted dialogs and checks both the widgets
 * and the rows that the admin connection reads back. Each test logs in at level 1 or 2, shows a
 * window with FormShow and clicks its buttons. Every message box a click raises is queued, with
 * its answer, before that click. editorStates condenses a window's button state into a
 * seven-character string, which is compared against fixed patterns.
 */
#include "BaseDataFixture.h"
#include "BaseDataWindows.h"
#include "OtherTerminalSave.h"
#include "PatternEditors.h"
#include "PriceEditors.h"
#include "RibbonActions.h"
#include "TfmAccount_Group.h"
#include "TfmBase_Area.h"
#include "TfmBase_Corp.h"
#include "TfmMain.h"
#include "TfmSYS_Terminal.h"
#include "WindowOpener.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

using hestova::testing::editorStates;

using zv::forms::IDNO;
using zv::forms::IDYES;

// The state table of every editor kind at both right levels: after show, 添加, 取消, 修改, 保存 and a
// reopen. A reader never gets 添加, 修改 or 删除.
TEST_F(BaseDataTest, EveryEditorKindFollowsTheStateTableAtBothLevels) {
    // Seeded rows give each kind something for 修改 and 保存 to work on; the company table gets its
    // one row here.
    env.admin.exec("insert into stock(原粮品名,收购性质,型态) values('玉米','议价','甲')");
    env.admin.exec("insert into registercorp(公司名,税号) values('东山粮库','123')");
    env.admin.exec("insert into 终端表(MAC,描述) values('00:11:22:33:44:55','秤房')");
    env.admin.exec("insert into wetprice(原粮品名,收购性质,水分,价格) values('玉米','议价',14,2000)");
    // A factory, so that a fresh window is built at each level after that level's login.
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<hestova::DatasetEditorWindow>()> make;
        // Only the price editor reports 保存成功！ after a save, so only for it is the message queued.
        bool confirmsSave = false;
    };
    const std::vector<Kind> kinds{
        {"pattern",
         [] {
             return std::make_unique<TfmBase_XT>();
         }},
        {"company",
         [] {
             return std::make_unique<TfmBase_Corp>();
         }},
        {"terminals",
         [] {
             return std::make_unique<TfmSYS_Terminal>();
         }},
        {"price", [] { return std::make_unique<TfmBase_SF_DJ>(); }, true},
    };
    for (int level : {1, 2}) {
        loginAtLevel(level);
        // At level 2 the first three positions are set; a reader browses with the same pattern as
        // a closed window.
        const std::string browsing = level == 2 ? "1110010" : "0000010";
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " at level " + std::to_string(level));
            auto w = kind.make();
            EXPECT_EQ(editorStates(*w), "0000010"); // closed
            w->FormShow();
            EXPECT_EQ(editorStates(*w), browsing);
            w->btnUpdate->click();
            // A reader's 修改 leaves the dataset in Browse, and showing the window again gives the
            // same pattern; that ends the kind for level 1.
            if (level == 1) {
                EXPECT_EQ(w->dataset().state(), zv::data::DatasetState::Browse);
                w->FormShow();
                EXPECT_EQ(editorStates(*w), browsing);
                continue;
            }
            // 修改 and 添加 share this editing pattern, and the grid is disabled while a row is
            // edited.
            EXPECT_EQ(editorStates(*w), "0001101");
            EXPECT_FALSE(w->DBGrid1->isEnabled());
            w->btnCancel->click();
            EXPECT_EQ(editorStates(*w), browsing);
            w->btnAdd->click();
            EXPECT_EQ(editorStates(*w), "0001101");
            w->btnCancel->click();
            // A 修改 with nothing changed still saves and returns to browsing.
            w->btnUpdate->click();
            if (kind.confirmsSave)
                dialogs.expectMessage("保存成功！");
            w->btnSave->click();
            EXPECT_EQ(editorStates(*w), browsing);
            w->FormShow();
            EXPECT_EQ(editorStates(*w), browsing);
        }
    }
}

TEST_F(BaseDataTest, TerminalMacIsTypedOnlyForANewRowAndReportingTwiceUpdatesOneRow) {
    loginAtLevel(1);
    env.admin.exec("insert into 终端表(MAC,描述) values('00:11:22:33:44:55','秤房')");
    // The first report answers with the MAC line and the second with 本终端已经上报。; either way only one
    // row holds this MAC.
    fmMain->TerminalMac = "AA:BB:CC:DD:EE:FF";
    TfmSYS_Terminal w;
    w.FormShow();
    // An empty text leaves the message open; its start is checked below through shown().
    dialogs.expectMessage(QString()); // 本机MAC：...
    w.cxButton1->click();
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("本机MAC：AA:BB:CC:DD:EE:FF IP地址："));
    dialogs.expectMessage("本终端已经上报。");
    w.cxButton1->click();
    EXPECT_EQ(value("select count(*) from 终端表 where MAC='AA:BB:CC:DD:EE:FF'"), "1");
    // The seeded row plus this computer's row, read by the reload after the report.
    EXPECT_EQ(w.dataset().recordCount(), 2);
    EXPECT_EQ(editorStates(w), "0000010"); // a reader stays a reader after the reload

    loginAtLevel(2);
    w.FormShow();
    // The MAC editor is disabled under 修改 and enabled only under 添加.
    QWidget* mac = w.editor("MAC");
    w.btnUpdate->click();
    EXPECT_FALSE(mac->isEnabled());
    w.btnCancel->click();
    w.btnAdd->click();
    EXPECT_TRUE(mac->isEnabled());
    // A MAC that already exists: the save is refused, the dataset stays in Insert, and 退出 stays
    // disabled until 取消.
    w.dataset().fieldByName("MAC").setText("00:11:22:33:44:55"); // registered already
    dialogs.expectMessage(QString());
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    EXPECT_FALSE(w.btnExit->isEnabled());
    w.btnCancel->click();
    EXPECT_TRUE(w.btnExit->isEnabled());
}

TEST_F(BaseDataTest, RefusedDestinationKeepsTheTypedValuesAndQuotesAreStoredAsTyped) {
    loginAtLevel(2);
    env.admin.exec("insert into 目的地表(目的地,接货人) values('城西中心库','李明')");
    TfmBase_MDD w;
    w.FormShow();
    w.btnAdd->click();
    auto* destination = qobject_cast<QLineEdit*>(w.editor("目的地"));
    auto* receiver = qobject_cast<QLineEdit*>(w.editor("接货人"));
    // The destination repeats the seeded one, and the receiver holds a quote.
    typeText(destination, "城西中心库");
    typeText(receiver, "O'Neil");
    dialogs.expectMessage(QString());
    w.btnSave->click();
    // Only the fixed first line and the caption are pinned; the text after the newline is not.
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("已经有该目的地信息，请检查！\n"));
    EXPECT_EQ(dialogs.shown().back().caption, "提示");
    // A refused save keeps Insert and leaves the typed text in both boxes.
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    EXPECT_EQ(destination->text(), "城西中心库");
    EXPECT_EQ(receiver->text(), "O'Neil");

    destination->clear();
    // A quote in the key as well; the parameterised lookup finds it exactly as typed.
    typeText(destination, "城东'库");
    dialogs.expectMessage("保存成功！");
    w.btnSave->click();
    EXPECT_EQ(value("select 接货人 from 目的地表 where 目的地=?", {"城东'库"}), "O'Neil");
    // 编号 was never typed; after the save the dataset holds the value the database assigned.
    EXPECT_FALSE(w.dataset().fieldByName("编号").isNull()); // given by the database
}

TEST_F(BaseDataTest, ANegativeMinimumWeightIsRefusedNamingTheBox) {
    loginAtLevel(2);
    TfmBase_CMBZ w;
    w.FormShow();
    w.btnAdd->click();
    typeText(qobject_cast<QLineEdit*>(w.editor("车马标志")), "拖拉机");
    auto* minimum = qobject_cast<QLineEdit*>(w.editor("最小重量"));
    typeText(minimum, "-100");
    // The refusal names the box by its caption, unit included.
    dialogs.expectMessage("“最小重量（公斤）”不能小于0！");
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    // Nothing is written while the value is refused.
    EXPECT_EQ(value("select count(*) from cartype where 车马标志='拖拉机'"), "0");
    minimum->clear();
    // Zero is accepted and no message is queued; pending() of 0 confirms the refusal above was
    // shown.
    typeText(minimum, "0");
    w.btnSave->click();
    EXPECT_EQ(value("select 最小重量 from cartype where 车马标志='拖拉机'"), "0");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// A variety needs a name; "end" is a name like any other.
TEST_F(BaseDataTest, AnEmptyVarietyNameIsRefused) {
    loginAtLevel(2);
    TfmBase_YLPM w;
    w.FormShow();
    w.btnAdd->click();
    auto* name = qobject_cast<QLineEdit*>(w.editor("原粮品名"));
    // Both an empty name and a blank-only name get the same refusal, so blanks count as empty.
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(typed);
        name->clear();
        typeText(name, typed);
        dialogs.expectMessage("“原粮品名”不能为空！");
        w.btnSave->click();
        EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    }
    EXPECT_EQ(value("select count(*) from foodkind"), "0");
    name->clear();
    // A name of end is stored like any other.
    typeText(name, "end");
    w.btnSave->click();
    EXPECT_EQ(value("select group_concat(原粮品名) from foodkind"), "end");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// While a row is edited, Escape keeps the window; its close box leaves it and drops the edit.
TEST_F(BaseDataTest, TheCloseBoxLeavesAnEditorWhileARowIsEdited) {
    loginAtLevel(2);
    TfmBase_YLPM w;
    w.show();
    w.FormShow();
    w.btnAdd->click();
    typeText(qobject_cast<QLineEdit*>(w.editor("原粮品名")), "高粱");
    // Escape during an insert neither closes the window nor cancels the insert.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    // close() succeeds despite the pending insert, and the typed row is never stored.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(value("select count(*) from foodkind where 原粮品名='高粱'"), "0");
}

TEST_F(BaseDataTest, DeleteAsksAndRemovesAtOnce) {
    loginAtLevel(2);
    env.admin.exec("insert into foodkind values('玉米'),('小麦')");
    TfmBase_YLPM w;
    w.FormShow();
    ASSERT_TRUE(w.dataset().locate("原粮品名", zv::data::Value("小麦")));
    // IDNO answers the confirmation, which carries the caption 警告; both rows remain.
    dialogs.expectMessage("确信要删除该条数据？", IDNO);
    w.btnDel->click();
    EXPECT_EQ(dialogs.shown().back().caption, "警告");
    EXPECT_EQ(value("select count(*) from foodkind"), "2");
    // IDYES deletes the current row from the table and from the dataset at once, with no 保存.
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.btnDel->click();
    EXPECT_EQ(value("select group_concat(原粮品名) from foodkind"), "玉米");
    EXPECT_EQ(w.dataset().recordCount(), 1);
}

TEST_F(BaseDataTest, CompanyEditorStoresTheBranchThenRenamesItInTheIni) {
    loginAtLevel(2);
    fmMain->Branch = "东山粮库";
    TfmBase_Corp w;
    w.FormShow();
    // isVisibleTo is used because w itself is never shown; the constructor hid the button.
    EXPECT_FALSE(w.btnAdd->isVisibleTo(&w));
    // With registercorp empty, 修改 starts on the first row, which afterEdit fills with the branch.
    w.btnUpdate->click(); // an empty table: its first row
    EXPECT_EQ(w.dataset().fieldByName("公司名").asText(), "东山粮库");
    w.dataset().fieldByName("税号").setText("9137");
    w.btnSave->click();
    EXPECT_EQ(value("select concat(公司名,'/',税号) from registercorp"), "东山粮库/9137");
    EXPECT_EQ(env.readIni("登录", "分厂"), "东山粮库");

    // A refused save leaves the ini alone.
    env.admin.exec("create trigger corp_guard before update on registercorp for each row "
                   "signal sqlstate '45000' set message_text='不许修改'");
    w.btnUpdate->click();
    w.dataset().fieldByName("公司名").setText("西山粮库");
    // The trigger's message reaches the dialog; the dataset stays in Edit and the ini keeps the
    // name saved before.
    dialogs.expectMessage("不许修改");
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Edit);
    EXPECT_EQ(env.readIni("登录", "分厂"), "东山粮库");
}

// The tree changes only with its table.
TEST_F(BaseDataTest, CountyTownshipTreeStoresBeforeItShows) {
    // 甲县 has its own row with an empty 乡 plus two townships; 乙县 has only a township row.
    env.admin.exec("insert into area values('甲县',''),('甲县','一乡'),('甲县','二乡'),('乙县','三乡')");
    loginAtLevel(1);
    TfmBase_Area w;
    w.FormShow();
    // There are two counties at the top level, 乙县 among them although it has no county row of its
    // own.
    ASSERT_EQ(w.tree->topLevelItemCount(), 2);
    QTreeWidgetItem* jia = w.tree->findItems("甲县", Qt::MatchExactly).value(0);
    ASSERT_NE(jia, nullptr);
    EXPECT_EQ(jia->childCount(), 3); // the county's own row shows as an empty township

    // With the box empty, 添加 only prompts.
    dialogs.expectMessage("请输入具体内容！");
    w.btnAdd->click();

    // The spaces are trimmed, and the county is stored as a row with an empty 乡.
    w.rbXian->setChecked(true);
    w.edtArea->setText(" 新县 ");
    w.btnAdd->click();
    EXPECT_EQ(value("select count(*) from area where 县='新县' and 乡=''"), "1");

    // With a township selected, the new township goes under that township's county.
    w.tree->setCurrentItem(jia->child(1));
    w.rbXiang->setChecked(true);
    w.edtArea->setText("四'乡");
    w.btnAdd->click();
    EXPECT_EQ(value("select count(*) from area where 县='甲县' and 乡=?", {"四'乡"}), "1");

    // Renaming a county item renames all four of its rows: its own, 一乡, 二乡 and 四'乡. The item text
    // changes too.
    w.tree->setCurrentItem(jia);
    w.edtArea->setText("丙县");
    w.btnUpdate->click();
    EXPECT_EQ(value("select count(*) from area where 县='丙县'"), "4");
    EXPECT_EQ(jia->text(0), "丙县");

    // The failed delete leaves three counties (丙县, 乙县, 新县) and six rows: four seeded, plus 新县 and
    // 四'乡.
    env.admin.exec("create trigger area_guard before delete on area for each row "
                   "signal sqlstate '45000' set message_text='不许删除'");
    dialogs.expectMessage("确信要删除该记录？", IDYES).expectMessage("不许删除");
    w.btnDel->click();
    EXPECT_EQ(w.tree->topLevelItemCount(), 3);
    EXPECT_EQ(value("select count(*) from area"), "6");

    env.admin.exec("drop trigger area_guard");
    dialogs.expectMessage("确信要删除该记录？", IDYES);
    // Deleting the selected county removes its four rows and its item.
    w.btnDel->click();
    EXPECT_EQ(value("select count(*) from area where 县='丙县'"), "0");
    EXPECT_EQ(w.tree->topLevelItemCount(), 2);
}

TEST_F(BaseDataTest, SettlementGroupsAddEachConditionOnceUnderTheSelectedPlan) {
    env.admin.exec("insert into accountplan(编号,结算方案) values(1,'甲方案'),(2,'乙方案')");
    env.admin.exec("insert into accountcondition values(1,'按标准水分扣量'),(2,'扣除卸车费')");
    // A group row whose condition id has no accountcondition row; below it shows with a null
    // condition.
    env.admin.exec("insert into AccountGroup values(2,9)"); // a condition that is not there
    loginAtLevel(1);
    TfmAccount_Group w;
    w.FormShow();
    // A reader's double-click adds no row.
    w.DBGrid1DblClick();
    EXPECT_EQ(value("select count(*) from AccountGroup"), "1"); // a reader changes nothing

    loginAtLevel(2);
    // Under the first plan, the first double-click on condition 2 adds it and the second is
    // refused as a duplicate.
    w.qrAccount_Condition().moveTo(1);
    w.DBGrid1DblClick();
    dialogs.expectMessage("已经有该条记录！");
    w.DBGrid1DblClick();
    EXPECT_EQ(value("select count(*) from AccountGroup where 编号=1 and AccountID=2"), "1");
    ASSERT_EQ(w.tblAccount_Group().recordCount(), 1);
    EXPECT_EQ(w.tblAccount_Group().fieldByName("condition").asText(), "扣除卸车费");

    // Moving to the second plan refilters the group rows to its single row, AccountID 9.
    w.qrAccount_Plan().moveTo(1);
    ASSERT_EQ(w.tblAccount_Group().recordCount(), 1);
    EXPECT_EQ(w.tblAccount_Group().fieldByName("AccountID").asText(), "9");
    EXPECT_TRUE(w.tblAccount_Group().fieldByName("condition").isNull());

    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    // After confirmation, a double-click on the group grid deletes its current row.
    w.DBGrid3DblClick();
    EXPECT_EQ(value("select count(*) from AccountGroup where 编号=2"), "0");
    EXPECT_EQ(w.tblAccount_Group().recordCount(), 0);
}

// A delete that waits for another terminal and runs again removes the row that was chosen.
TEST_F(BaseDataTest, SettlementGroupDeleteRunAgainRemovesTheChosenRow) {
    env.admin.exec("insert into accountplan(编号,结算方案) values(1,'甲方案')");
    env.admin.exec("insert into AccountGroup values(1,1),(1,2),(1,3)");
    loginAtLevel(2);
    TfmAccount_Group w;
    w.FormShow();
    ASSERT_TRUE(w.tblAccount_Group().locate("AccountID", zv::data::Value(3)));

    {
        // The other update writes AccountID 3 onto itself, so the chosen row keeps its key while
        // the other connection holds it.
        hestova::testing::OtherTerminalSave other(env.database,
                                                  "update AccountGroup set AccountID=3 where AccountID=3");
        dialogs.expectMessage("确信要删除该条数据？", IDYES);
        w.DBGrid3DblClick();
    }
    EXPECT_EQ(value("select group_concat(AccountID order by AccountID) from AccountGroup"), "1,2");
}

// Every window of the base-data tab, the price logs and the terminals opens from its action.
TEST_F(BaseDataTest, RibbonActionsOpenEveryEditor) {
    loginAtLevel(2);
    // Windows must be registered before the actions can open them.
    hestova::registerBaseDataWindows();
    int opened = 0;
    for (const hestova::RibbonAction& action : hestova::ribbonActions()) {
        const QString windowClass = QString::fromUtf8(action.windowClass.data(), action.windowClass.size());
        const bool ours = action.tab == "基础信息" || windowClass.startsWith("TfmLog_SF") ||
                          windowClass.startsWith("TfmLog_SFRZ") || windowClass == "TfmSYS_Terminal";
        // Actions outside these groups, and those without a window class, are skipped.
        if (!ours || windowClass.isEmpty())
            continue;
        SCOPED_TRACE(windowClass.toStdString());
        EXPECT_TRUE(hestova::isWindowRegistered(windowClass));
        // Catches the window when it opens modally, checks its title against the action's caption,
        // closes it and answers 0.
        dialogs.expectModal(windowClass, [&](QDialog& window) {
            window.show();
            EXPECT_EQ(window.windowTitle(),
                      QString::fromUtf8(action.windowCaption.data(), action.windowCaption.size()));
            window.close();
            ++opened;
            return 0;
        });
        hestova::openWindow(action, fmMain);
    }
    // Seventeen windows across those groups; the area window is registered as well.
    EXPECT_EQ(opened, 17);
    EXPECT_TRUE(hestova::isWindowRegistered("TfmBase_Area"));
}

} // namespace
