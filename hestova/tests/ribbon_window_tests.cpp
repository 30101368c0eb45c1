// Every ribbon action of the program, opened from the main window.
#include "HestovaEnvironment.h"
#include "ProgramWindows.h"
#include "Ribbon.h"
#include "RibbonActions.h"
#include "TDM.h"
#include "TfmEntryWindow.h"
#include "TfmMain.h"
#include "WindowOpener.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/user_input.h"
#include "ipc/testing/private_namespace.h"
#include "ipc/testing/running_program.h"
#include "report/designer/report_designer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <optional>

namespace {

using zv::testing::RunningProgram;

constexpr int kSkinFontSize = 17;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What an action opens: window class and caption, its global instance (empty when held locally),
// whether it takes the skin, the module whose right level it gets, whether it reloads the branch.
struct Opening {
    const char* action;
    const char* windowClass;
    const char* caption;
    const char* global;
    bool skin;
    const char* module;
    bool reloadsBranch;
};

// clang-format off
const Opening kOpenings[] = {
    {"actLuRu", "TfmLuRu", "质检录入", "", true, "Luru", false},
    {"actRKZJ", "TfmRKZJ1", "入库重检", "fmRKZJ1", true, "", false},
    {"actRKKJ", "TfmRKKJ1", "入库空检", "fmRKKJ1", true, "", false}, // skinned by itself as it shows
    {"actRKJS", "TfmRKJS1", "入库结算", "fmRKJS1", true, "", true},
    {"actRKFP", "TfmRKFP1", "入库开票", "fmRKFP1", true, "", false},
    {"actPZlook", "TfmPZ1", "入库凭证浏览", "fmPZ1", true, "", false},
    {"actApply", "TfmApply_Accept", "申请-批复", "", true, "", false},
    {"actReportInOut", "TfmReportInOut", "入库收支统计报表", "", true, "", false},
    {"actReportinout_detail", "TfmReportInOut_detail", "入库收支详细报表", "fmReportInOut_detail", true, "", false},
    {"actReport_dist", "TfmReport_Dist", "入库粮食收购分布报表（含未结算）", "", true, "", false},
    {"actDayReportRK", "TfmDayReportRK", "入库日统计", "fmDayReportRK", true, "", false},
    {"actOut_Luru", "TfmOut_LuRu", "出库录入", "", true, "Out_Luru", false},
    {"actOut_KJ", "TfmOut_RKKJ1", "出库进车检", "fmOut_RKKJ1", true, "", false},
    {"actOut_ZJ", "TfmOut_RKZJ1", "出库出车检", "fmOut_RKZJ1", true, "", false},
    {"actOut_PZlook", "TfmOut_PZ1", "出库凭证浏览", "fmOut_PZ1", true, "", false},
    {"actOut_Apply", "TfmOut_Apply_Accept", "出库申请-批复", "", true, "", false},
    {"actOut_Report", "TfmOut_ReportInOut", "出库统计报表", "fmOut_ReportInOut", true, "", false},
    {"actOut_Report_detail", "TfmOut_ReportInOut_detail", "出库详细报表", "fmOut_ReportInOut_detail", true, "", false},
    {"actDayReportCK", "TfmDayReportCK", "出库日统计", "fmDayReportCK", true, "", false},
    {"actOther_Luru", "TfmOther_LuRu", "外购录入", "", true, "other_Luru", false},
    {"actOther_ZJ", "TfmOther_RKZJ1", "外购重检", "fmOther_RKZJ1", true, "", false},
    {"actOther_KJ", "TfmOther_RKKJ1", "外购空检", "fmOther_RKKJ1", true, "", false},
    {"actOther_PZlook", "TfmOther_PZ1", "外购凭证浏览", "fmOther_PZ1", true, "", false},
    {"actOther_Apply", "TfmOther_Apply_Accept", "外购申请-批复", "", true, "", false},
    {"actOther_Report", "TfmOther_Report", "外购统计报表", "fmOther_Report", true, "", false},
    {"actOther_Report_Detail", "TfmOther_Report_detail", "外购详细报表", "fmOther_Report_detail", true, "", false},
    {"actDayReportWG", "TfmDayReportWG", "外购日统计", "fmDayReportWG", true, "", false},
    {"actBase_XT", "TfmBase_XT", "型态", "", true, "", false},
    {"actBase_DJ", "TfmBase_DJ", "等级", "", true, "", false},
    {"actBase_SGXZ", "TfmBase_SGXZ", "收购性质", "", true, "", false},
    {"actBase_YLPM", "TfmBase_YLPM", "原粮品名", "", true, "", false},
    {"actBase_YLLX", "TfmBase_YLLX", "原粮类型", "", true, "", false},
    {"actBase_CMBZ", "TfmBase_CMBZ", "车马标志", "", true, "", false},
    {"actBase_Corp", "TfmBase_Corp", "公司税号", "", true, "", false},
    {"actBase_SF", "TfmBase_SF", "水分", "", true, "", false},
    {"actBase_RZ", "TfmBase_RZ", "容重", "", true, "", false},
    {"actBase_SF_Danjia", "TfmBase_SF_DJ", "水分-单价", "", true, "", false},
    {"actBase_SFRZ_Danjia", "TfmBase_SFRZ_Danjia", "水分+等级->单价", "", true, "", false},
    {"actBase_siji", "TfmBase_Siji", "司机", "fmBase_Siji", true, "", false},
    {"actBase_mdd", "TfmBase_MDD", "目的地", "fmBase_MDD", true, "", false},
    {"actAccount_Group", "TfmAccount_Group", "结算办法管理", "", true, "", false},
    {"actLog_PZ_Danjia", "TfmLog_PZ_Danjia", "日志 - 凭证单价修改", "", true, "", false},
    {"actLog_SF_danjia", "TfmLog_SF_Danjia", "日志 - 水分->单价修改", "", true, "", false},
    {"actLog_SFRZ_Danjia", "TfmLog_SFRZ_Danjia", "日志 - 水分+等级->单价修改", "", true, "", false},
    {"actSys_User", "TfmAuth_User", "用户", "", true, "", false},
    {"actSys_Actor", "TfmAuth_Actor", "角色", "", true, "", false},
    {"actSys_User_Actor", "TfmAuth_User_Actor", "用户角色分配管理", "", true, "", false},
    {"actSys_Mod", "TfmAuth_Mod", "功能模块", "", true, "", false},
    {"actSys_Mod_Con", "TfmAuth_Mod_Con", "模块控制信息", "", true, "", false},
    {"actSys_User_Mod_Con", "TfmAuth_Actor_Mod_Con", "角色->模块 分配管理", "", true, "", false},
    {"actSys_UpdPasswd", "TfmAuth_UpdPass", "修改密码", "", true, "", false},
    {"actSys_vexo", "TfmSys_vexo", "系统参数设置", "", true, "", false},
    {"actSys_skn", "TfmSkn", "设置皮肤", "fmSkn", true, "", false},
    {"actComSet", "TfmComSet", "称重仪器设置", "", true, "", false},
    {"actIDCard", "TfmReadIDCard", "身份证阅读器", "", true, "", false},
    {"actMsgSet", "TfmMsgSet", "短信设置", "fmMsgSet", true, "", false},
    {"actTerminal", "TfmSYS_Terminal", "终端", "fmSYS_Terminal", true, "", false},
    {"actDataExport", "TfmDataExport", "数据备份", "", true, "", true},
    {"actDataImport", "TfmDataImport", "数据恢复", "", true, "", true},
    {"actUpload", "TfmUpload", "数据上传", "fmUpload", false, "", false},
    {"actAbout", "TfmVersion", "关于Brevanto系统", "fmVersion", false, "", false},
};
// clang-format on

const Opening* openingOf(std::string_view action) {
    for (const Opening& o : kOpenings) {
        if (action == o.action)
            return &o;
    }
    return nullptr;
}

class RibbonWindows : public testing::Test {
protected:
    explicit RibbonWindows(hestova::testing::HestovaEnvironment::Schema schema =
                               hestova::testing::HestovaEnvironment::Schema::Project)
        : depot_(schema == hestova::testing::HestovaEnvironment::Schema::Depot), env(schema) {}

    void SetUp() override {
        hestova::registerProgramWindows();
        env.writeIni("设置", "skn", "测试");
        env.writeIni("skn测试", "fontSize", QString::number(kSkinFontSize));
        env.printIntoPdfFolder();
        if (!depot_)
            env.addUser("li", "李四", "pw", {"101"});
        // The base data an entry window looks its first voucher up in (a depot's database may hold it).
        env.admin.exec("insert ignore into foodkind values ('玉米')");
        env.admin.exec("insert ignore into buykind(收购性质) values ('议价')");
        env.admin.exec("insert ignore into foodvolume(容重,顺序) values (660,1)");
        env.admin.exec("insert ignore into foodlevel(原粮品名,收购性质,等级,最大容重,最小容重) values "
                       "('玉米','议价','三等',689.9,650)");
        for (const char* section : {"出库", "外购"})
            env.writeIni(section, "收购性质", "议价");
        // The depot's own administrator, whose modules are the depot's.
        ASSERT_TRUE(depot_ ? env.login("11", "depot123") : env.login("li", "pw"));
        env.main->LoadPriceMode();
        env.main->HideForbiddenModules();
    }

    hestova::Ribbon& ribbon() { return *env.main->dxRibbon1; }

    // A modal window as it was handed over to be shown.
    zv::forms::testing::ShownDialog handedOverAs(const QDialog& window) const {
        const auto& shown = dialogs.shown();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->kind == zv::forms::testing::DialogKind::Modal && it->text == window.objectName())
                return *it;
        return {};
    }

    // As the user does: the ribbon button; hidden actions, which no user reaches, through their handler.
    void trigger(const char* name) {
        QAction* action = ribbon().action(name);
        ASSERT_NE(action, nullptr) << name;
        if (action->isVisible())
            action->trigger();
        else
            emit ribbon().triggered(hestova::ribbonAction(name));
    }

    // Opens every action's window and closes it again; nothing else is shown.
    void openEveryAction() {
        const RunningProgram invoicing("NetInvoiceClient.exe"); // 开票 opens its list only then
        for (const hestova::RibbonAction& action : hestova::ribbonActions()) {
            if (!action.windowClass.empty()) {
                EXPECT_NE(openingOf(action.name), nullptr) << "no row for " << action.name;
            }
        }
        for (const Opening& o : kOpenings) {
            SCOPED_TRACE(o.action);
            ASSERT_TRUE(hestova::isWindowRegistered(o.windowClass));
            env.writeIni("登录", "分厂", "二分厂");
            env.main->Branch = "一分厂";
            bool destroyed = false;
            dialogs.expectModal({}, [&](QDialog& window) {
                const QString className = window.metaObject()->className();
                EXPECT_TRUE(className == o.windowClass || className.endsWith(QString("::") + o.windowClass))
                    << className.toStdString();
                EXPECT_EQ(window.windowTitle(), QString::fromUtf8(o.caption));
                EXPECT_EQ(window.parentWidget(), env.main.get());
                EXPECT_EQ(window.font().pointSize() == kSkinFontSize, o.skin);
                EXPECT_EQ(hestova::globalInstance(o.global), *o.global ? &window : nullptr);
                if (*o.module) {
                    const auto* entry = dynamic_cast<hestova::workflows::TfmEntryWindow*>(&window);
                    EXPECT_NE(entry, nullptr);
                    // The administrator's, and every user's on a module the depot never listed.
                    EXPECT_GE(entry ? entry->RightLevel : -1, 2);
                }
                EXPECT_EQ(env.main->Branch, o.reloadsBranch ? "二分厂" : "一分厂");
                // It reaches the screen at least at its layout's size, whatever its show brings up.
                const zv::forms::testing::ShownDialog handedOver = handedOverAs(window);
                EXPECT_GE(handedOver.size.width(), handedOver.layoutSize.width());
                EXPECT_GE(handedOver.size.height(), handedOver.layoutSize.height());
                QObject::connect(&window, &QObject::destroyed, [&] { destroyed = true; });
                return int(QDialog::Rejected);
            });
            trigger(o.action);
            EXPECT_EQ(dialogs.pending(), 0u);
            EXPECT_TRUE(destroyed);
            EXPECT_EQ(hestova::globalInstance(o.global), nullptr);
        }
    }

    const bool depot_;
    // The programs the invoicing checks look for run in it, apart from any depot program's.
    zv::testing::PrivateNamespace ns{"ribbon"};
    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
};

// On a depot's own database, which holds only the shared tables, columns and views.
class RibbonWindowsOnADepotDatabase : public RibbonWindows {
protected:
    RibbonWindowsOnADepotDatabase() : RibbonWindows(hestova::testing::HestovaEnvironment::Schema::Depot) {}
};

TEST_F(RibbonWindows, EveryActionOpensItsWindowThroughTheOneOpener) {
    openEveryAction();
}

TEST_F(RibbonWindowsOnADepotDatabase, EveryActionOpensItsWindow) {
    openEveryAction();
}

// The depot's 模块表 lists 质检录入 (Luru) but neither 出库录入 nor 外购录入: a user reaches and saves in
// the entry windows of the modules it never listed, and on a listed one only with his right there.
TEST_F(RibbonWindowsOnADepotDatabase, EntryWindowsOfModulesNeverListedSaveForEveryUser) {
    struct Case {
        const char* login;
        const char* password;
        const char* action;
        bool saves; // and the ribbon shows the action
    };
    const Case cases[] = {
        {"lihy", "huayan7", "actLuRu", true},       // 化验员, edit on Luru
        {"wangsb", "sibang5", "actOut_Luru", true}, // 司磅员, no right on any entry module
        {"wangsb", "sibang5", "actOther_Luru", true},
        {"wangsb", "sibang5", "actLuRu", false}, // listed, no right: hidden, read only
    };
    // The depot's grades start above the entry windows' built-in 容重 660: they open without a box.
    env.admin.exec("update foodlevel set 最小容重=680 where 最小容重<680");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.action);
        ASSERT_TRUE(env.login(c.login, c.password));
        env.main->HideForbiddenModules();
        EXPECT_EQ(ribbon().action(c.action)->isVisible(), c.saves);
        dialogs.expectModal({}, [&](QDialog& window) {
            auto& entry = dynamic_cast<hestova::workflows::TfmEntryWindow&>(window);
            EXPECT_EQ(entry.bbnOK->isEnabled(), c.saves);
            EXPECT_EQ(entry.bbnOKNew->isEnabled(), c.saves);
            return int(QDialog::Rejected);
        });
        trigger(c.action);
        EXPECT_EQ(dialogs.pending(), 0u);
    }

    // An outbound truck saved by the weigher.
    dialogs.expectModal({}, [&](QDialog& window) {
        auto& entry = dynamic_cast<hestova::workflows::TfmEntryWindow&>(window);
        for (const auto& [control, text] : {std::pair{"edtXM", "王师傅"}, {"edtCMBZ", "大货车"}}) {
            entry.list(control)->setFocus();
            zv::forms::testing::commitText(entry.list(control)->lineEdit(), text);
        }
        entry.bbnOK->click();
        return window.result();
    });
    trigger("actOut_Luru");
    EXPECT_EQ(env.admin.queryText("select concat_ws('/',司机姓名,车马标志,录入员,流程号) from foodout "
                                  "where 司机姓名='王师傅'"),
              "王师傅/大货车/王司磅/1");
}

TEST_F(RibbonWindows, SmallJobsHiddenAndHandlerlessActions) {
    dialogs.expectMessage("找不到帮助文件\"rice.chm\",或者帮助文件已经被损坏！");
    trigger("actHelp");

    dialogs.expectModal("ReportPreview", [](QDialog& preview) {
        EXPECT_EQ(preview.windowTitle(), "预览 - test");
        return int(QDialog::Rejected);
    });
    trigger("actTestPrint");

    // The designer works on the report object: the template of the test print, among those of qz/print.
    dialogs.expectModal("ReportDesigner", [this](QDialog& window) {
        auto& designer = dynamic_cast<zv::report::ReportDesigner&>(window);
        EXPECT_EQ(designer.parentWidget(), env.main.get());
        EXPECT_EQ(QFileInfo(designer.document().path()).fileName(), "test.fr3");
        EXPECT_EQ(designer.lstTemplates->count(),
                  QDir(env.programFolder() + "/qz/print").entryList({"*.fr3"}, QDir::Files).size());
        return int(QDialog::Rejected);
    });
    trigger("actReportDesign");
    EXPECT_EQ(dialogs.pending(), 0u);

    for (const hestova::RibbonAction& action : hestova::ribbonActions()) {
        QAction* shown = ribbon().action(qs(action.name));
        EXPECT_EQ(shown->isVisible(), !action.has(hestova::Hidden)) << action.name;
        if (action.has(hestova::NoHandler)) {
            EXPECT_FALSE(shown->isEnabled()) << action.name;
            shown->trigger(); // nothing happens
        }
    }
    for (const char* hidden : {"actSys_Mod", "actSys_Mod_Con", "actTerminal", "actUpload"})
        EXPECT_FALSE(ribbon().action(hidden)->isVisible()) << hidden;
    for (const char* handlerless : {"actAccount_Plan", "actAccount_Condition"})
        EXPECT_FALSE(ribbon().action(handlerless)->isEnabled()) << handlerless;
    EXPECT_EQ(dialogs.shown().size(), 3u);
}

TEST_F(RibbonWindows, InvoicingChecksTheInvoicingSoftwareFirst) {
    const QString tax = "请先启动税控开票软件并设置成联动开票。";
    const QString net = "请先启动网络开票软件并以开票员登录。";
    struct Case {
        std::optional<QString> route; // [登录] 开发票; nullopt: missing
        const char* running;          // a program running under this name, or none
        const char* action;
        QString message; // empty: the invoicing list opens (开票) or nothing happens (退票)
    };
    const Case cases[] = {
        // the key is missing until a case writes it
        {std::nullopt, "", "actRKFP", net},
        {std::nullopt, "NetInvoiceClient.exe", "actRKFP", {}},
        {"1", "", "actRKFP", tax},
        {"1", "TAXCOM.EXE", "actRKFP", {}},
        {"1", "NetInvoiceClient.exe", "actRKFP", tax},
        {"0", "TaxCom.exe", "actRKFP", net},
        {"0", "", "actRKTP", tax},
        {"0", "TaxCom.exe", "actRKTP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.route.value_or("missing").toStdString() + " " +
                     c.running);
        if (c.route)
            env.writeIni("登录", "开发票", *c.route);
        ASSERT_EQ(env.readIni("登录", "开发票"), c.route.value_or(""));
        std::optional<RunningProgram> program;
        if (*c.running)
            program.emplace(c.running);
        bool opened = false;
        if (!c.message.isEmpty())
            dialogs.expectMessage(c.message);
        else if (c.action == std::string_view("actRKFP"))
            dialogs.expectModal({}, [&](QDialog& window) {
                opened = hestova::globalInstance("fmRKFP1") == &window && window.windowTitle() == "入库开票";
                return int(QDialog::Rejected);
            });
        const std::size_t before = dialogs.shown().size();
        trigger(c.action);
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(dialogs.shown().size(), before + (c.message.isEmpty() && !opened ? 0 : 1));
        EXPECT_EQ(opened, c.message.isEmpty() && c.action == std::string_view("actRKFP"));
    }
}

} // namespace
