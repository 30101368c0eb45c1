/*
 * Tests the helper services on fmWait and the module-rights code on the main window, after logging
 * in as zhang in role 201. Covered are single-value queries, the log writer, combo box filling,
 * sizing of grid columns, the role test, rereading the branch from the ini, the string cipher,
 * help file reporting, and the hiding of ribbon actions for modules the user has no right to.
 * Every expected message box is scripted through dialogs, so an unexpected box can be caught.
 */
#include "HestovaEnvironment.h"
#include "Ribbon.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class Services : public ::testing::Test {
protected:
    Services() {
        env.addUser("zhang", "张三", "secret", {"201:检验员"});
        EXPECT_TRUE(env.login("zhang", "secret"));
    }

    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
};

// Both the no-row case and the NULL case give the empty text, so a caller cannot tell them apart.
TEST_F(Services, QueryValueGivesTheEmptyTextForNoRowAndForNull) {
    EXPECT_EQ(fmWait->QueryValue("select 登录名 from 用户表 where 登录名=?", {"nobody"}), "");
    EXPECT_EQ(fmWait->QueryValue("select null"), "");
    EXPECT_EQ(fmWait->QueryValue("select 姓名 from 用户表 where 登录名=?", {"zhang"}), "张三");
    // Decimals are given without trailing zeros, so 14.50 comes back as "14.5".
    EXPECT_EQ(fmWait->QueryValue("select cast(14.50 as decimal(10,2))"), "14.5");
    fmWait->ExecSQL(""); // does nothing
}

TEST_F(Services, WriteLogStoresTextWithQuotesAsItIs) {
    // Quotes and the backslash reach the table unchanged, which shows the text is sent as data and
    // not spliced into the SQL.
    fmWait->WriteLog("系统设置", "it's 'quoted' \\ 文本");
    const auto rows =
        env.admin.query("select 分厂,功能描述,修改人,修改内容,修改时间 is not null from syslog");
    ASSERT_EQ(rows.rows.size(), 1u);
    const auto& row = rows.rows.front();
    EXPECT_EQ(row[0].toText(), "一分厂");
    EXPECT_EQ(row[1].toText(), "系统设置");
    EXPECT_EQ(row[2].toText(), "zhang"); // the login name, not the display name
    EXPECT_EQ(row[3].toText(), "it's 'quoted' \\ 文本");
    // The expression is true, read as "1", only when a modification time was written.
    EXPECT_EQ(row[4].toText(), "1");
}

// Each fill first clears the stale items. FillComboAllGroups adds two leading items, so a query
// with no rows still leaves a count of 2; FillComboAll adds one leading item; FillDBCombo adds
// only the rows.
TEST_F(Services, FillServicesPutTheirLeadingItemsBeforeTheRows) {
    QComboBox list;
    list.addItem("stale");
    fmWait->FillComboAllGroups("select 登录名 from 用户表 where 登录名=?", &list, {"nobody"});
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), "所有");
    EXPECT_EQ(list.itemText(1), "所有分组");
    fmWait->FillComboAll("select 姓名 from 用户表 where 登录名=?", &list, {"zhang"});
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(1), "张三");
    fmWait->FillDBCombo("select 姓名 from 用户表 where 登录名=?", &list, {"zhang"});
    EXPECT_EQ(list.count(), 1);
}

TEST_F(Services, FillingAListKeepsItsCurrentText) {
    QComboBox list;
    list.addItems({"李四", "张三"});
    list.setCurrentText("张三");
    fmWait->FillDBCombo("select 姓名 from 用户表 order by 编号 desc", &list); // 张三, then others
    ASSERT_GE(list.count(), 2);
    // Choosing the last item and filling again shows that the current text is kept even when it is
    // not the first item.
    list.setCurrentIndex(list.count() - 1);
    const QString current = list.currentText();
    fmWait->FillDBCombo("select 姓名 from 用户表 order by 编号 desc", &list);
    EXPECT_EQ(list.currentText(), current);
    QComboBox empty; // nothing chosen yet: nothing chosen after the fill
    fmWait->FillComboAll("select 姓名 from 用户表", &empty);
    EXPECT_EQ(empty.currentIndex(), -1);
}

// With a default section of 20, widths can only meet the checks if the columns were fitted to
// their content.
TEST_F(Services, TidyGridColumnsFitsEveryColumnAndCentresItsHeader) {
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({"凭证号", "姓名"});
    model.setItem(0, 0, new QStandardItem("1"));
    model.setItem(1, 1, new QStandardItem("一个很长很长很长很长很长很长的名字"));
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->setDefaultSectionSize(20);
    fmWait->TidyGridColumns(&view);
    const QAbstractItemView& items = view;
    for (int column = 0; column < 2; ++column)
        EXPECT_GE(view.columnWidth(column), items.sizeHintForColumn(column)) << column;
    // The long name is far wider than the 20 default, so a width over 100 shows that column 1 was
    // fitted.
    EXPECT_GT(view.columnWidth(1), 100);
    EXPECT_EQ(view.horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// A million rows that nobody stores: every cell is its row number.
class CountingModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return 1'000'000; }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Tracks the highest row read, plus one, as a count of rows; it is mutable because data is
        // const.
        rowsRead = std::max(rowsRead, index.row() + 1);
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }
    mutable int rowsRead = 0;
};

// A default section of 4 forces the width to come from the content; reading at most 200 rows of a
// million keeps tidying cheap.
TEST_F(Services, TidyingAGridNotShownYetReadsOnlyItsFirstRows) {
    CountingModel model;
    QTableView view; // a drill-down fills its grid before the window is shown
    view.setModel(&model);
    view.setColumnHidden(2, true);
    view.horizontalHeader()->setDefaultSectionSize(4);
    fmWait->TidyGridColumns(&view);
    EXPECT_LE(model.rowsRead, 200);
    const QAbstractItemView& items = view;
    // Column 0 must still be wide enough for row 199, the last row the sizing is allowed to read.
    EXPECT_GE(view.columnWidth(0), items.sizeHintForIndex(model.index(199, 0)).width());
    // Sizing must not show a column the view had hidden.
    EXPECT_TRUE(view.isColumnHidden(2));
}

// The role text is searched as a plain substring: "员" matches, while "司磅员" does not appear in it.
TEST_F(Services, RoleTestIsASubstringTest) {
    env.main->RoleText = " 系统管理员 检验员";
    EXPECT_TRUE(fmWait->UserHasRole("管理员"));
    EXPECT_TRUE(fmWait->UserHasRole("员"));
    EXPECT_FALSE(fmWait->UserHasRole("司磅员"));
}

// LoadBranch reads the branch from the ini again instead of keeping the value loaded at login.
TEST_F(Services, LoadBranchRereadsTheIni) {
    env.writeIni("登录", "分厂", "二分厂");
    fmWait->LoadBranch();
    EXPECT_EQ(env.main->Branch, "二分厂");
}

TEST_F(Services, CipherRoundTripsAndAWrongKeyNeverGivesGarbage) {
    const QString cipher = fmWait->EncryptString("密码abc", env.main->PasswordKey);
    EXPECT_EQ(fmWait->DecryptString(cipher, env.main->PasswordKey), "密码abc");
    // The same plain text gives a different cipher under a different key.
    EXPECT_NE(fmWait->EncryptString("密码abc", env.main->SealKey), cipher);
    // Text that is not a valid cipher decrypts to the empty text.
    EXPECT_EQ(fmWait->DecryptString("abc", env.main->PasswordKey), "");
}

// Video help looks for the topic name plus ".exe", while chm help always names rice.chm whatever
// topic path it is given.
TEST_F(Services, MissingHelpFilesAreReported) {
    dialogs.expectMessage("找不到帮助文件\"质检录入.exe\",或者帮助文件已经被损坏！");
    fmWait->ShowVideoHelp("质检录入");
    dialogs.expectMessage("找不到帮助文件\"rice.chm\",或者帮助文件已经被损坏！");
    fmWait->ShowChmHelp("/rk/质检录入");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// A user with right level 0 on Luru has module actions and the dxBarRK bar hidden; actAbout is not
// tied to a module and stays visible.
TEST_F(Services, AUserWithoutRightsSeesNoModuleAction) {
    EXPECT_EQ(env.main->GetModuleRight("Luru"), 0);
    env.main->HideForbiddenModules();
    // No message means every module and bar named in the table was found on the ribbon.
    EXPECT_EQ(dialogs.shown().size(), 0u); // every module and bar of the table was found
    for (const char* name : {"actLuRu", "actRKZJ", "actSys_User", "actOut_Report", "actDataExport"})
        EXPECT_FALSE(env.main->dxRibbon1->action(name)->isVisible()) << name;
    EXPECT_TRUE(env.main->dxRibbon1->bar("dxBarRK")->isHidden());
    EXPECT_TRUE(env.main->dxRibbon1->action("actAbout")->isVisible());
}

TEST_F(Services, TheAdministratorRoleSeesEveryModule) {
    // Adding role 101 to zhang raises the right level to 2 or more, and the same hiding pass then
    // leaves the module action and its bar visible.
    env.admin.exec("insert into 用户角色表(登录名,角色名) values('zhang','101')");
    EXPECT_GE(env.main->GetModuleRight("Luru"), 2);
    env.main->HideForbiddenModules();
    EXPECT_EQ(dialogs.shown().size(), 0u);
    EXPECT_TRUE(env.main->dxRibbon1->action("actLuRu")->isVisible());
    EXPECT_FALSE(env.main->dxRibbon1->bar("dxBarRK")->isHidden());
}

} // namespace
