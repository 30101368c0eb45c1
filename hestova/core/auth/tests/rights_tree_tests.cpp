/*
 * Tests the role rights tree window. BuildTree loads one role's rights into a tree of group,
 * control and module. A leaf has state 2 when granted and 0 when not, and a parent has state 1
 * when its children are mixed. ToggleNode changes a subtree and derives its ancestors again, and
 * btnSave writes the changed leaves back to 角色权限表. Each test starts from the fixture's admin login
 * and role 201's grants, and the helpers picture and node address items by paths of node texts
 * joined with slashes.
 */
#include "AuthFixture.h"
#include "OtherTerminalSave.h"
#include "TfmAuth_Actor_Mod_Con.h"
#include "TfmMain.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <map>

namespace {

using Tree = TfmAuth_Actor_Mod_Con;

// Every node as "group/control/module" -> state.
std::map<QString, int> picture(const QTreeWidget* tree) {
    // Walks the tree depth first and records each node's state under its path. Since std::map is
    // ordered, two pictures compare equal exactly when every path and state match; two siblings
    // with the same text would share one entry.
    std::map<QString, int> states;
    std::function<void(const QTreeWidgetItem*, const QString&)> walk = [&](const QTreeWidgetItem* node,
                                                                           const QString& path) {
        const QString name = path.isEmpty() ? node->text(0) : path + "/" + node->text(0);
        states[name] = Tree::state(node);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), name);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), "");
    return states;
}

// Descends one path segment at a time, taking the first child whose text matches. It returns
// nullptr as soon as a segment is not found, so a wrong path fails the test instead of toggling
// some other node.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& path) {
    const QStringList parts = path.split('/');
    QTreeWidgetItem* current = nullptr;
    for (const QString& part : parts) {
        QTreeWidgetItem* found = nullptr;
        const int count = current ? current->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = current ? current->child(i) : tree->topLevelItem(i);
            if (child->text(0) == part)
                found = child;
        }
        if (!found)
            return nullptr;
        current = found;
    }
    return current;
}

// The member w is constructed before the constructor body runs, so the login and grants happen
// after the window exists; each test calls BuildTree afterwards to read them.
class RightsTree : public AuthTest {
protected:
    RightsTree() {
        loginAs("admin", "adminpw");
        // Role 201: 浏览 of both base-data price tables and of 等级信息.
        grant("201", "Base_SF_Danjia", {"read"});
        grant("201", "Base_SFRZ_Danjia", {"read"});
        grant("201", "Base_DJ", {"read"});
        grant("201", "Luru", {"edit"});
    }

    // Role 201's right on one control of a module.
    std::string right(const char* module, const char* control) {
        // Returns the stored 权限 as text; the tests read "1" as granted and "0" as not granted.
        return value("select 权限 from 角色权限表 where 角色名='201' and 模块名=? and 控制编码=?",
                     {module, control});
    }
    int rightsRows(const char* granted) {
        return std::stoi(value("select count(*) from 角色权限表 where 角色名='201' and 权限=?", {granted}));
    }

    Tree w;
};

// Only 等级信息 and 水分->单价 are granted under 浏览, while 原粮品名 is not, so 浏览 and its group are both 1 and
// 修改 is 0. Counting the paths with two slashes checks that there is exactly one leaf per row of
// v_actor_mod.
TEST_F(RightsTree, BuildsThreeLevelsWithStatesDerivedFromAllModules) {
    w.BuildTree("201");
    EXPECT_EQ(w.currentRole(), "201");
    const auto states = picture(w.tree);
    EXPECT_EQ(states.at("基础信息/浏览/等级信息"), 2);
    EXPECT_EQ(states.at("基础信息/浏览/水分->单价"), 2);
    EXPECT_EQ(states.at("基础信息/浏览/原粮品名"), 0);
    EXPECT_EQ(states.at("基础信息/浏览"), 1);
    EXPECT_EQ(states.at("基础信息/修改"), 0);
    EXPECT_EQ(states.at("基础信息"), 1);
    EXPECT_EQ(states.at("粮食入库/修改/质检录入"), 2);
    EXPECT_EQ(states.at("粮食入库"), 1);
    EXPECT_EQ(states.at("系统信息"), 0);
    // One leaf per row of the view.
    int leaves = 0;
    for (const auto& [path, state] : states)
        leaves += path.count('/') == 2;
    EXPECT_EQ(QString::number(leaves).toStdString(),
              value("select count(*) from v_actor_mod where 角色名='201'"));
}

// A toggle goes from partial to full and from full to none. The two toggles on the group therefore
// take it from partial to full and then to none, which is why 司机 ends at 0.
TEST_F(RightsTree, TogglingSetsTheSubtreeAndRederivesTheParents) {
    w.BuildTree("201");
    QTreeWidgetItem* group = node(w.tree, "基础信息");
    Tree::ToggleNode(group); // partial -> full, down to every module
    for (const auto& [path, state] : picture(w.tree)) {
        if (path.startsWith("基础信息")) {
            EXPECT_EQ(state, 2) << path.toStdString();
        }
    }
    Tree::ToggleNode(node(w.tree, "基础信息/修改/司机"));
    EXPECT_EQ(Tree::state(node(w.tree, "基础信息/修改/司机")), 0);
    EXPECT_EQ(Tree::state(node(w.tree, "基础信息/修改")), 1);
    EXPECT_EQ(Tree::state(node(w.tree, "基础信息")), 1);
    Tree::ToggleNode(node(w.tree, "基础信息"));
    Tree::ToggleNode(node(w.tree, "基础信息"));
    EXPECT_EQ(Tree::state(node(w.tree, "基础信息/修改/司机")), 0); // full -> none
}

TEST_F(RightsTree, SavesOnlyTheChangedLeavesAndReloadsTheSamePicture) {
    w.BuildTree("201");
    // By the rights checked after the save, 等级信息 under 浏览 is Base_DJ read and 系统设置 under 导出 is
    // Sys_vexo excel.
    Tree::ToggleNode(node(w.tree, "基础信息/浏览/等级信息")); // granted -> none
    Tree::ToggleNode(node(w.tree, "系统信息/导出/系统设置")); // none -> granted
    Tree::ToggleNode(node(w.tree, "粮食入库/修改/质检录入")); // and back: unchanged
    Tree::ToggleNode(node(w.tree, "粮食入库/修改/质检录入"));
    const auto before = picture(w.tree);
    // Changed behind the window's back: an unchanged leaf must not be written over.
    grant("201", "Base_XT", {"read"});

    dialogs.expectMessage("当前设置已经保存！");
    w.btnSave->click();
    EXPECT_EQ(right("Base_DJ", "read"), "0");
    EXPECT_EQ(right("Sys_vexo", "excel"), "1");
    EXPECT_EQ(right("Base_XT", "read"), "1");
    EXPECT_EQ(right("Luru", "edit"), "1");

    // The grant made outside the window is undone, so the rebuilt tree can be compared with the
    // picture taken before that grant.
    env.admin.exec("update 角色权限表 set 权限='0' where 角色名='201' and 模块名='Base_XT'");
    w.BuildTree("201");
    EXPECT_EQ(picture(w.tree), before);

    // Nothing changed: nothing written, still confirmed.
    grant("201", "Base_XT", {"read"});
    dialogs.expectMessage("当前设置已经保存！");
    w.btnSave->click();
    EXPECT_EQ(right("Base_XT", "read"), "1");
}

TEST_F(RightsTree, AFailedSaveLeavesTheOldRightsWhole) {
    w.BuildTree("201");
    Tree::ToggleNode(node(w.tree, "基础信息/浏览/等级信息"));
    Tree::ToggleNode(node(w.tree, "系统信息/导出/系统设置"));
    // The trigger refuses every update to a Sys_vexo row. The granted count stays the same and
    // Base_DJ read stays "1", which shows that the Base_DJ write was not kept either.
    env.admin.exec(
        "create trigger refuse_sys_vexo before update on 角色权限表 for each row "
        "if new.模块名='Sys_vexo' then signal sqlstate '45000' set message_text='refused'; end if");
    const int granted = rightsRows("1");
    dialogs.expectMessage(""); // the database's error
    w.btnSave->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(rightsRows("1"), granted);
    EXPECT_EQ(right("Base_DJ", "read"), "1");

    env.admin.exec("drop trigger refuse_sys_vexo");
    dialogs.expectMessage("当前设置已经保存！");
    // After the failed save, both toggled leaves still count as changed, so the next save writes
    // them without new toggles.
    w.btnSave->click(); // both leaves are still pending and written now
    EXPECT_EQ(right("Base_DJ", "read"), "0");
    EXPECT_EQ(right("Sys_vexo", "excel"), "1");
}

TEST_F(RightsTree, ASaveMeetingAnotherTerminalsSaveRunsAgainWhole) {
    w.BuildTree("201");
    Tree::ToggleNode(node(w.tree, "基础信息/浏览/等级信息"));
    Tree::ToggleNode(node(w.tree, "系统信息/导出/系统设置"));
    {
        // The object lives only within this block, around the click. Afterwards a single
        // confirmation and both written rights are expected.
        hestova::testing::OtherTerminalSave other(
            env.database, "update 角色权限表 set 权限=权限 where 角色名='201' and 模块名='Sys_vexo'");
        dialogs.expectMessage("当前设置已经保存！");
        w.btnSave->click();
    }
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(right("Base_DJ", "read"), "0");
    EXPECT_EQ(right("Sys_vexo", "excel"), "1");
}

TEST_F(RightsTree, APressOnANodesPictureTogglesIt) {
    // The window is sized and shown so that visualItemRect gives real geometry; sendEvent delivers
    // each press synchronously to the viewport.
    w.resize(760, 520);
    w.show();
    w.BuildTree("201");
    QTreeWidgetItem* leaf = node(w.tree, "基础信息/浏览/原粮品名");
    w.tree->scrollToItem(leaf);
    const QRect row = w.tree->visualItemRect(leaf);
    auto press = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, w.tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.tree->viewport(), &event);
    };
    // A press near the right end of the row lands on the text and changes nothing. A press 6
    // pixels from the row's left edge toggles the leaf from 0 to 2 and makes its parent partial.
    press(QPoint(row.left() + row.width() - 4, row.center().y())); // on the text: nothing
    EXPECT_EQ(Tree::state(leaf), 0);
    press(QPoint(row.left() + 6, row.center().y()));
    EXPECT_EQ(Tree::state(leaf), 2);
    EXPECT_EQ(Tree::state(node(w.tree, "基础信息/浏览")), 1);
    w.hide();
}

// With only read on Sys_User_Mod_Con, btnSave stays disabled for zhang. After LoginName is
// switched to admin, FormDblClick enables it, so the check is repeated for the current login.
TEST_F(RightsTree, SaveIsDisabledBelowEditRight) {
    grant("201", "Sys_User_Mod_Con", {"read"});
    loginAs("zhang", "secret");
    Tree readOnly;
    readOnly.FormShow();
    EXPECT_FALSE(readOnly.btnSave->isEnabled());
    env.main->LoginName = "admin";
    readOnly.FormDblClick();
    EXPECT_TRUE(readOnly.btnSave->isEnabled());
}

} // namespace
