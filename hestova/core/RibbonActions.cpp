/*
 * Holds the ribbon's fixed tables as constexpr data behind spans: tab names in display order, one
 * row per action with its names, placement, window, right module and flags, and the module
 * aliases. Rows run tab by tab and bar by bar, so a builder that creates each bar at its first row
 * and appends later rows reproduces the layout in table order. Lookup of one action by name scans
 * the rows and throws when none matches, and one bar is singled out as created hidden. Nothing
 * here changes at run time, so returned spans and references stay valid for the whole run.
 */
#include "RibbonActions.h"

#include <array>
#include <stdexcept>
#include <string>

namespace hestova {
namespace {

// The array's order is the tab order, and each row's tab must equal one of these strings byte for
// byte, since the ribbon finds a row's tab by that text; a row with tab 粮食入库 goes on the first
// tab. The declared size 7 matches the seven names given.
constexpr std::array<std::string_view, 7> kTabs = {"粮食入库", "粮食出库", "外购粮食", "基础信息",
                                                   "权限信息", "日志信息", "系统信息"};

// A short name so that rows opening a kept instance fit the table's width. Flags combine bitwise:
// G | LoadBranchFirst is 1 | 8 = 9, and RibbonAction::has tests one bit, so has(GlobalInstance)
// and has(LoadBranchFirst) are both true for that row while has(NoSkin) is false.
constexpr unsigned G = GlobalInstance;

// clang-format off
constexpr RibbonAction kActions[] = {
    // name, caption, button caption, tab, group, bar, window class, window caption, right module, flags
    {"actLuRu", "质检录入", "", "粮食入库", "入库操作", "dxBarRK", "TfmLuRu", "质检录入", "Luru", NoFlags},
    {"actRKZJ", "重检", "", "粮食入库", "入库操作", "dxBarRK", "TfmRKZJ1", "入库重检", "", G},
    {"actRKKJ", "空检", "", "粮食入库", "入库操作", "dxBarRK", "TfmRKKJ1", "入库空检", "", G | NoSkin},
    {"actRKJS", "结算", "", "粮食入库", "入库操作", "dxBarRK", "TfmRKJS1", "入库结算", "", G | LoadBranchFirst},
    {"actRKFP", "开票", "", "粮食入库", "入库操作", "dxBarRK", "TfmRKFP1", "入库开票", "", G},
    {"actRKTP", "退票", "", "粮食入库", "入库操作", "dxBarRK", "", "", "", NoFlags},
    {"actPZlook", "凭证浏览", "", "粮食入库", "凭证", "dxBaRK_PZ", "TfmPZ1", "入库凭证浏览", "", G},
    {"actReportInOut", "收支统计报表", "", "粮食入库", "入库统计", "dxBarRK_Stat", "TfmReportInOut", "入库收支统计报表", "", NoFlags},
    {"actReportinout_detail", "收支详细报表", "", "粮食入库", "入库统计", "dxBarRK_Stat", "TfmReportInOut_detail", "入库收支详细报表", "", G},
    {"actReport_dist", "入库分布报表", "库存分布报表", "粮食入库", "入库统计", "dxBarRK_Stat", "TfmReport_Dist", "入库粮食收购分布报表（含未结算）", "", NoFlags},
    {"actDayReportRK", "日统计", "", "粮食入库", "入库统计", "dxBarRK_Stat", "TfmDayReportRK", "入库日统计", "", G},

    {"actOut_Luru", "出库录入", "", "粮食出库", "出库操作", "dxBarCK", "TfmOut_LuRu", "出库录入", "Out_Luru", NoFlags},
    {"actOut_KJ", "出库进车检", "", "粮食出库", "出库操作", "dxBarCK", "TfmOut_RKKJ1", "出库进车检", "", G},
    {"actOut_ZJ", "出库出车检", "", "粮食出库", "出库操作", "dxBarCK", "TfmOut_RKZJ1", "出库出车检", "", G},
    {"actOut_PZlook", "出库凭证", "", "粮食出库", "出库凭证", "dxBarOutPZ", "TfmOut_PZ1", "出库凭证浏览", "", G},
    {"actOut_Report", "出库统计报表", "", "粮食出库", "出库统计", "dxBarCK_Stat", "TfmOut_ReportInOut", "出库统计报表", "", G},
    {"actOut_Report_detail", "出库详细报表", "", "粮食出库", "出库统计", "dxBarCK_Stat", "TfmOut_ReportInOut_detail", "出库详细报表", "", G},
    {"actDayReportCK", "出库日统计", "", "粮食出库", "出库统计", "dxBarCK_Stat", "TfmDayReportCK", "出库日统计", "", G},

    {"actOther_Luru", "外购录入", "", "外购粮食", "外购操作", "dxBarWG", "TfmOther_LuRu", "外购录入", "other_Luru", NoFlags},
    {"actOther_ZJ", "外购重检", "", "外购粮食", "外购操作", "dxBarWG", "TfmOther_RKZJ1", "外购重检", "", G},
    {"actOther_KJ", "外购空检", "", "外购粮食", "外购操作", "dxBarWG", "TfmOther_RKKJ1", "外购空检", "", G},
    {"actOther_PZlook", "外购凭证", "", "外购粮食", "外购凭证", "dxBarWG_PZ", "TfmOther_PZ1", "外购凭证浏览", "", G},
    {"actOther_Report", "外购统计报表", "", "外购粮食", "外购查询统计", "dxBarWG_Stat", "TfmOther_Report", "外购统计报表", "", G},
    {"actOther_Report_Detail", "外购详细报表", "", "外购粮食", "外购查询统计", "dxBarWG_Stat", "TfmOther_Report_detail", "外购详细报表", "", G},
    {"actDayReportWG", "外购日统计", "", "外购粮食", "外购查询统计", "dxBarWG_Stat", "TfmDayReportWG", "外购日统计", "", G},

    {"actBase_SGXZ", "收购性质", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_SGXZ", "收购性质", "", NoFlags},
    {"actBase_YLPM", "原粮品名", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_YLPM", "原粮品名", "", NoFlags},
    {"actBase_Corp", "公司税号", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_Corp", "公司税号", "", NoFlags},
    {"actBase_CMBZ", "车马标志", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_CMBZ", "车马标志", "", NoFlags},
    {"actBase_SF", "水分信息", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_SF", "水分", "", NoFlags},
    {"actBase_RZ", "容重信息", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_RZ", "容重", "", NoFlags},
    {"actBase_XT", "型态信息", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_XT", "型态", "", NoFlags},
    {"actBase_DJ", "等级信息", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_DJ", "等级", "", NoFlags},
    {"actBase_SF_Danjia", "水分->单价", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_SF_DJ", "水分-单价", "", NoFlags},
    {"actBase_SFRZ_Danjia", "水分+等级->单价", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_SFRZ_Danjia", "水分+等级->单价", "", NoFlags},
    {"actBase_siji", "司机", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_Siji", "司机", "", G},
    {"actBase_mdd", "目的地", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_MDD", "目的地", "", G},
    {"actBase_YLLX", "原粮类型", "", "基础信息", "基础信息", "dxBarBase", "TfmBase_YLLX", "原粮类型", "", NoFlags},
    {"actAccount_Condition", "结算条件", "", "基础信息", "结算管理", "dxBarAccount", "", "", "", NoHandler},
    {"actAccount_Plan", "结算方案", "", "基础信息", "结算管理", "dxBarAccount", "", "", "", NoHandler},
    {"actAccount_Group", "结算办法", "", "基础信息", "结算管理", "dxBarAccount", "TfmAccount_Group", "结算办法管理", "", NoFlags},

    {"actSys_UpdPasswd", "修改密码", "", "权限信息", "用户-角色", "dxBarAuth_User", "TfmAuth_UpdPass", "修改密码", "", NoFlags},
    {"actSys_User", "用户信息", "", "权限信息", "用户-角色", "dxBarAuth_User", "TfmAuth_User", "用户", "", NoFlags},
    {"actSys_Actor", "角色信息", "", "权限信息", "用户-角色", "dxBarAuth_User", "TfmAuth_Actor", "角色", "", NoFlags},
    {"actSys_User_Actor", "用户-角色", "", "权限信息", "用户-角色", "dxBarAuth_User", "TfmAuth_User_Actor", "用户角色分配管理", "", NoFlags},
    {"actSys_Mod", "模块信息", "", "权限信息", "模块", "dxBarAuth_Mod", "TfmAuth_Mod", "功能模块", "", Hidden},
    {"actSys_Mod_Con", "模块控制", "", "权限信息", "模块", "dxBarAuth_Mod", "TfmAuth_Mod_Con", "模块控制信息", "", Hidden},
    {"actSys_User_Mod_Con", "角色-模块-控制", "", "权限信息", "角色-模块-控制", "dxBarAuth_Control", "TfmAuth_Actor_Mod_Con", "角色->模块 分配管理", "", NoFlags},

    {"actLog_PZ_Danjia", "凭证单价修改", "", "日志信息", "单价修改日志", "dxBarLog", "TfmLog_PZ_Danjia", "日志 - 凭证单价修改", "", NoFlags},
    {"actLog_SF_danjia", "水分->单价修改", "", "日志信息", "单价修改日志", "dxBarLog", "TfmLog_SF_Danjia", "日志 - 水分->单价修改", "", NoFlags},
    {"actLog_SFRZ_Danjia", "水分+等级->单价修改", "", "日志信息", "单价修改日志", "dxBarLog", "TfmLog_SFRZ_Danjia", "日志 - 水分+等级->单价修改", "", NoFlags},
    {"actApply", "入库申请批复", "", "日志信息", "申请->批复", "dxBarPZ_Update", "TfmApply_Accept", "申请-批复", "", NoFlags},
    {"actOut_Apply", "出库申请批复", "", "日志信息", "申请->批复", "dxBarPZ_Update", "TfmOut_Apply_Accept", "出库申请-批复", "", NoFlags},
    {"actOther_Apply", "外购申请批复", "", "日志信息", "申请->批复", "dxBarPZ_Update", "TfmOther_Apply_Accept", "外购申请-批复", "", NoFlags},

    {"actSys_skn", "皮肤设置", "", "系统信息", "系统设置", "dxBarSys", "TfmSkn", "设置皮肤", "", G},
    {"actComSet", "地磅设置", "", "系统信息", "系统设置", "dxBarSys", "TfmComSet", "称重仪器设置", "", NoFlags},
    {"actIDCard", "身份证阅读器", "", "系统信息", "系统设置", "dxBarSys", "TfmReadIDCard", "身份证阅读器", "", NoFlags},
    {"actMsgSet", "短消息设置", "", "系统信息", "系统设置", "dxBarSys", "TfmMsgSet", "短信设置", "", G},
    {"actSys_vexo", "系统设置", "", "系统信息", "系统设置", "dxBarSys", "TfmSys_vexo", "系统参数设置", "", NoFlags},
    {"actReportDesign", "报表设计", "", "系统信息", "系统设置", "dxBarSys", "", "", "", NoFlags},
    {"actTerminal", "终端设置", "", "系统信息", "系统设置", "dxBarSys", "TfmSYS_Terminal", "终端", "", G | Hidden},
    {"actTestPrint", "打印测试", "", "系统信息", "系统设置", "dxBarSys", "", "", "", NoFlags},
    {"actDataExport", "数据备份", "", "系统信息", "备份恢复", "barImportExport", "TfmDataExport", "数据备份", "", LoadBranchFirst},
    {"actDataImport", "数据恢复", "", "系统信息", "备份恢复", "barImportExport", "TfmDataImport", "数据恢复", "", LoadBranchFirst},
    {"actUpload", "上传", "", "系统信息", "备份恢复", "barImportExport", "TfmUpload", "数据上传", "", G | Hidden | NoSkin},
    {"actHelp", "帮助", "", "系统信息", "关于", "dxBarAbout", "", "", "", NoFlags},
    {"actAbout", "关于本软件", "", "系统信息", "关于", "dxBarAbout", "TfmVersion", "关于Brevanto系统", "", G | NoSkin},
};
// clang-format on

constexpr ModuleAlias kModuleAliases[] = {
    {"Out_ReportInOut", "actOut_Report"},
    {"Out_ReportInOut_detail", "actOut_Report_detail"},
};

} // namespace

// The ribbon adds each alias as a second key, "act" plus the module name, mapped to the listed
// action; Out_ReportInOut becomes actOut_ReportInOut and reaches actOut_Report's QAction. The
// listed name is looked up among built actions, so it has to be a row name in kActions.
std::span<const ModuleAlias> moduleAliases() {
    return kModuleAliases;
}

// A span over all seven tab names; its size comes from kTabs, so a new tab needs both a new name
// and a larger declared size.
std::span<const std::string_view> ribbonTabs() {
    return kTabs;
}

// The span covers every row of kActions in source order, which is the order the ribbon creates
// bars and adds buttons in; rows whose window class is empty still get a button.
std::span<const RibbonAction> ribbonActions() {
    return kActions;
}

// A linear scan with exact, case-sensitive comparison, unlike Ribbon::action, which lowers the
// case of both sides: "actLuRu" returns the first row while "actluru" reaches the throw. Should
// two rows share a name, the earlier one is returned, and the reference points into the static
// table.
const RibbonAction& ribbonAction(std::string_view name) {
    for (const RibbonAction& action : kActions) {
        if (action.name == name)
            return action;
    }
    // The message carries the asked name, for example "no ribbon action actFoo".
    throw std::out_of_range("no ribbon action " + std::string(name));
}

// Only the bar named dxBarAuth_Mod answers true, by exact comparison. Both of its rows, actSys_Mod
// and actSys_Mod_Con, also carry Hidden, so the ribbon hides their group frame and each action as
// well.
bool isHiddenGroup(std::string_view bar) {
    return bar == "dxBarAuth_Mod";
}

} // namespace hestova
