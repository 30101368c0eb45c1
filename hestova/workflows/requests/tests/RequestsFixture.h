// A started depot program for the request windows: its own database and a logged-in user who may
// request and approve on the three voucher kinds.
#pragma once

#include "HestovaEnvironment.h"
#include "RequestEngine.h"
#include "TDM.h"
#include "TfmMain.h"
#include "WorkflowWindows.h"
#include "forms/testing/scripted_dialogs.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace requests_testing {

using hestova::testing::HestovaEnvironment;
using namespace hestova::workflows;

// The branch every test works in unless a case names another.
inline const char* const kBranch = "一分厂";

class RequestsTest : public ::testing::Test {
protected:
    // Runs once per suite: it registers the windows, adds the user shen in role 501 named 审批员,
    // grants read and edit on the six voucher and request modules, and logs in. EXPECT_TRUE
    // reports a failed login without stopping the setup.
    static void SetUpTestSuite() {
        hestova::registerWorkflowWindows();
        environment = new HestovaEnvironment;
        HestovaEnvironment& env = *environment;
        env.addUser("shen", "沈审批", "pw", {"501:审批员"});
        env.admin.exec(
            "update 角色权限表 set 权限='1' where 角色名='501' and 控制编码 in ('read','edit') and "
            "模块名 in ('PZlook','Out_PZlook','Other_PZlook','Apply','Out_Apply','Other_Apply')");
        EXPECT_TRUE(env.login("shen", "pw"));
    }
    static void TearDownTestSuite() {
        delete environment;
        environment = nullptr;
    }

    // Each test starts with the voucher and request tables of all three kinds empty, and with the
    // main window set to 一分厂 and 沈审批.
    RequestsTest() : env(*environment) {
        for (const char* table :
             {"foodin", "foodout", "foodotherin", "syslog_apply", "syslog_apply_out", "syslog_apply_other"})
            env.admin.exec(std::string("delete from ") + table);
        env.main->Branch = kBranch;
        env.main->UserName = "沈审批";
        env.main->RoleText = "审批员";
    }

    // 'i' is inbound, 'o' outbound, and any other letter external.
    static const DetailProfile& profileOf(char kind) {
        return kind == 'i' ? inboundDetail() : kind == 'o' ? outboundDetail() : externalDetail();
    }

    // A voucher of the profile's table at a flow state; `columns` set more.
    void voucher(const DetailProfile& profile, int number, int flowState,
                 const std::map<std::string, zv::odbc::Value>& columns = {}, const char* branch = kBranch) {
        // Every voucher starts as 玉米, 议价, 水分 15.5, 杂质 1.0, 毛重 30000 and 皮重 10000; each entry of
        // `columns` then overwrites one column.
        const std::string table = profile.flow.counter.table;
        env.admin.exec("insert into " + table +
                           "(分厂,凭证号,流程号,原粮品名,收购性质,水分,杂质,毛重,皮重) values "
                           "(?,?,?,'玉米','议价',15.5,1.0,30000,10000)",
                       {branch, number, flowState});
        for (const auto& [column, value] : columns)
            env.admin.exec("update " + table + " set " + column + "=? where 分厂=? and 凭证号=?",
                           {value, branch, number});
    }

    // The columns are joined with '|' by concat_ws, so "流程号,flag1" reads as "3|0"; a NULL column
    // is skipped, not shown empty.
    std::string stored(const DetailProfile& profile, const std::string& columns, int number,
                       const char* branch = kBranch) {
        return env.admin.queryText("select concat_ws('|'," + columns + ") from " +
                                       profile.flow.counter.table + " where 分厂=? and 凭证号=?",
                                   {branch, number});
    }

    // Submitted as 张申请; the id is DM->ado's last insert id, so the submission's insert must be the
    // last one on that connection.
    qint64 request(const DetailProfile& profile, int number, RequestKind kind, const QString& text) {
        RequestEngine(profile, DM->ado).submit({kBranch, number}, kind, text, "张申请");
        return DM->ado.lastInsertId();
    }

    // Reads 状态|审批人 or '-'|1 once 审批时间 is set, else 0; a pending request reads "申请|-|0".
    std::string requestRow(const DetailProfile& profile, qint64 id) {
        return env.admin.queryText(
            std::string("select concat_ws('|',状态,coalesce(审批人,'-'),审批时间 is not null) from ") +
                profile.requestTable + " where 编号=?",
            {id});
    }

    zv::forms::testing::ScriptedDialogs unexpectedBoxes; // below the boxes a test answers: any other fails
    HestovaEnvironment& env;
    static inline HestovaEnvironment* environment = nullptr;
};

} // namespace requests_testing
