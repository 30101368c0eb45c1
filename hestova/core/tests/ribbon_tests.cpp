/*
 * Checks that the ribbon built from the action table matches it, and that opening a window from a
 * table entry works. Each table entry must resolve to an action whose name is unique regardless of
 * case, sit on its bar's toolbar under the named tab, and be visible or enabled as its Hidden and
 * NoHandler flags say. The window opener tests show that an entry with no registered factory is
 * reported in a message box, and that a registered factory's window is run modally and destroyed
 * afterwards.
 */
#include "Ribbon.h"
#include "RibbonActions.h"
#include "WindowOpener.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"

#include <QAction>
#include <QSet>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// The length is passed explicitly because a string_view's data need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(Ribbon, HasEveryActionOfTheTableOnItsTabAndBar) {
    zv::forms::testing::testApplication();
    hestova::Ribbon ribbon;
    EXPECT_EQ(ribbon.count(), 7);
    EXPECT_EQ(ribbon.tabText(0), "粮食入库");
    EXPECT_EQ(ribbon.tabText(6), "系统信息");
    QSet<QString> names;
    for (const auto& spec : hestova::ribbonActions()) {
        QAction* action = ribbon.action(qs(spec.name));
        ASSERT_NE(action, nullptr) << spec.name;
        // Names are compared in lower case, so two entries that differ only in case count as a
        // duplicate, matching the case-blind lookup checked below.
        EXPECT_FALSE(names.contains(qs(spec.name).toLower())) << "duplicate " << spec.name;
        names.insert(qs(spec.name).toLower());
        QWidget* bar = ribbon.bar(qs(spec.bar));
        ASSERT_NE(bar, nullptr) << spec.bar;
        EXPECT_TRUE(bar->findChild<QToolBar*>()->actions().contains(action)) << spec.name;
        // The tab is found through the bar's parent widget, whose index in the ribbon gives the
        // tab text.
        EXPECT_EQ(ribbon.tabText(ribbon.indexOf(bar->parentWidget())), qs(spec.tab)) << spec.name;
        EXPECT_EQ(action->isVisible(), !spec.has(hestova::Hidden)) << spec.name;
        // An entry is enabled only when it has a handler and is not hidden; a hidden entry is
        // disabled as well.
        EXPECT_EQ(action->isEnabled(), !spec.has(hestova::NoHandler) && !spec.has(hestova::Hidden))
            << spec.name;
    }
    EXPECT_EQ(ribbon.action("actReport_dist")->text(), "库存分布报表");
    EXPECT_EQ(ribbon.action("ACTLURU"), ribbon.action("actLuRu")); // names compare without case
    EXPECT_TRUE(ribbon.bar("dxBarAuth_Mod")->isHidden());
    EXPECT_FALSE(ribbon.bar("dxBarRK")->isHidden());
}

TEST(WindowOpener, SaysPlainlyWhenAWindowIsMissingFromTheProgram) {
    zv::forms::testing::testApplication();
    zv::forms::testing::ScriptedDialogs dialogs;
    dialogs.expectMessage("本程序中没有“入库重检”窗口。");
    for (const auto& spec : hestova::ribbonActions())
        if (spec.name == "actRKZJ")
            hestova::openWindow(spec, nullptr);
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST(WindowOpener, OpensARegisteredWindowModallyAndFreesIt) {
    zv::forms::testing::testApplication();
    zv::forms::testing::ScriptedDialogs dialogs;
    bool destroyed = false;
    // The factory receives the owner and the right level and hands back ownership; the destroyed
    // signal shows whether openWindow freed the window once the modal run ended.
    hestova::registerWindow("TfmBase_XT", [&](QWidget* owner, int rightLevel) {
        EXPECT_EQ(rightLevel, 0);
        auto window = std::make_unique<QDialog>(owner);
        window->setObjectName("fmBase_XT");
        QObject::connect(window.get(), &QObject::destroyed, [&] { destroyed = true; });
        return window;
    });
    // The scripted dialog is matched by object name, so the factory must set "fmBase_XT" for the
    // script to answer it.
    dialogs.expectModal("fmBase_XT", [](QDialog&) { return int(QDialog::Accepted); });
    for (const auto& spec : hestova::ribbonActions())
        if (spec.name == "actBase_XT")
            hestova::openWindow(spec, nullptr);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(destroyed);
}

} // namespace
