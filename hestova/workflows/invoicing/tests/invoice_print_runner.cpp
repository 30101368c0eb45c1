// The program of a terminal, in a process of its own, pressing 确认 on one weighed voucher by the
// printed route (the current number confirmed), on the database of the test that started it
// (ZV_TEST_DB), as the clerk jie, in its own program folder or the one named:
//   invoice-print-runner <voucher number> <terminal MAC> [program folder]
// Exits 0 once the press is done, 2 when the clerk could not log in.
#include "HestovaEnvironment.h"
#include "TfmMain.h"
#include "TfmRKFP2.h"
#include "WorkflowWindows.h"
#include "forms/testing/scripted_dialogs.h"

#include <QPushButton>

int main(int argc, char* argv[]) {
    if (argc < 3)
        return 2;
    hestova::registerWorkflowWindows();
    hestova::testing::HestovaEnvironment env{hestova::testing::HestovaEnvironment::JoinedDatabase{}};
    if (argc > 3)
        qputenv("HESTOVA_HOME", argv[3]);
    env.writeIni("登录", "开发票", "1");
    if (!env.login("jie", "pw"))
        return 2;
    env.main->TerminalMac = argv[2];
    zv::forms::testing::ScriptedDialogs dialogs;
    dialogs.expectMessage({}, zv::forms::IDYES); // the current number, confirmed
    hestova::workflows::TfmRKFP2 window(env.main.get(), hestova::VoucherKey{"一分厂", std::atoi(argv[1])},
                                        hestova::OpenedFromList);
    window.show();
    window.btnConfirm->click();
    return 0;
}
