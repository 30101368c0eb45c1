// The print log of an inbound voucher, opened by name as the detail window opens it.
#include "HestovaEnvironment.h"
#include "TfmLog_Print.h"
#include "WindowOpener.h"
#include "WorkflowWindows.h"
#include "forms/testing/scripted_dialogs.h"

#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using hestova::workflows::TfmLog_Print;

// Of the four rows, only 一分厂's voucher 7 should be listed: the 二分厂 row with the same number and
// voucher 8 must both drop out.
TEST(PrintLog, ListsTheVoucherOfItsBranchOnly) {
    hestova::testing::HestovaEnvironment env;
    env.connect();
    hestova::registerWorkflowWindows();
    env.admin.exec("insert into foodin_verify(分厂,凭证号,类型,打印人,打印字符串,打印时间) values "
                   "('一分厂',7,'凭证质检','李四','','2024-05-10 08:00:00'),"
                   "('二分厂',7,'开票','王五','00001234,1300','2024-05-10 08:30:00'),"
                   "('一分厂',8,'凭证质检','李四','','2024-05-10 09:00:00'),"
                   "('一分厂',7,'结算','赵六','12345','2024-05-11 10:00:00')");
    zv::forms::testing::ScriptedDialogs dialogs;
    // The callback runs when the modal log window is shown. It checks the title, the headers and
    // the type/printer of each listed row in order, then presses OK.
    dialogs.expectModal("TfmLog_Print", [](QDialog& shown) {
        auto& log = static_cast<TfmLog_Print&>(shown);
        EXPECT_EQ(log.windowTitle().toStdString(), "打印记录");
        const QAbstractItemModel* model = log.DBGrid1->model();
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(headers.join(',').toStdString(), "凭证号,类型,打印人,打印字符串,打印时间");
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 1).data().toString() + "/" + model->index(row, 2).data().toString();
        EXPECT_EQ(rows.join(',').toStdString(), "凭证质检/李四,结算/赵六");
        log.bbnOK->click();
        return log.result();
    });
    // The voucher and branch are passed as named parameters. pending() being 0 afterwards proves
    // the scripted dialog was actually shown.
    hestova::openWindowClass("TfmLog_Print", "打印记录", nullptr, {{"VoucherNo", "7"}, {"Branch", "一分厂"}});
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
