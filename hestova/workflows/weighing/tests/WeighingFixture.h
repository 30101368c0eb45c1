// A started depot program for the weighing windows: its own database with a logged-in user, the
// scale simulator on a pseudo-terminal as COM1, the test-pattern cameras and printing into PDF files.
#pragma once

#include "HestovaEnvironment.h"
#include "NeoNumLED.h"
#include "PhotoViewers.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "WeighingWindowBase.h"
#include "WorkflowWindows.h"
#include "forms/testing/scripted_dialogs.h"
#include "serial/testing/pseudo_terminal.h"
#include "testing/wait_scale.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace weighing_testing {

using hestova::testing::HestovaEnvironment;
using zv::forms::testing::ScriptedDialogs;

// Each test gets one environment, built once for the whole suite; the constructor resets only the
// voucher tables, the printed output and the listed switches, so any ini value a test writes
// carries into later tests unless that test puts it back.
class WeighingTest : public ::testing::Test {
protected:
    // Weighing windows are registered before anything opens them. The cartype rows give 大货车 a
    // minimum of 5000 and 拖拉机 none (NULL); the take tests rely on both. The scale settings go
    // under "称重器1", the section that "current" names, with comport 1 matching the COM1 link in
    // `ports`.
    static void SetUpTestSuite() {
        hestova::registerWorkflowWindows();
        environment = new HestovaEnvironment;
        HestovaEnvironment& env = *environment;
        env.addUser("li", "李四", "pw", {"301:毛重员", "302:皮重员"});
        env.admin.exec("insert into cartype(车马标志,最小重量) values ('大货车',5000),('拖拉机',NULL)");
        env.writeIni("称重器", "current", "1");
        const std::pair<const char*, const char*> scale[] = {
            {"comport", "1"}, {"keychar", ","}, {"strstart", "3"}, {"strlen", "6"}, {"threshold", "1"}};
        for (const auto& [key, value] : scale)
            env.writeIni("称重器1", key, value);
        env.printIntoPdfFolder();
        EXPECT_TRUE(env.login("li", "pw"));
        // The gross weighing test expects this value in the stored column 重检MAC.
        env.main->TerminalMac = "00:1A:2B:3C:4D:5E";
        hestova::workflows::createPhotoViewers(env.main.get());
    }
    static void TearDownTestSuite() {
        delete environment;
        environment = nullptr;
    }

    // Every test starts with empty voucher, key and verify tables and with each listed switch at
    // "0"; a test turns on only what it needs through switches(). The branch is set both in the
    // ini and on the main window, and it matches the default branch of voucher(), so vouchers of
    // any other branch are refused.
    WeighingTest() : env(*environment) {
        env.clearPrinted();
        for (const char* table : {"foodin", "foodin_key", "foodout", "foodotherin", "foodotherin_key",
                                  "foodout_verify", "foodotherin_verify"})
            env.admin.exec(std::string("delete from ") + table);
        switches({{1002, "0"},
                  {1003, "0"},
                  {10012, "0"},
                  {10013, "0"},
                  {20012, "0"},
                  {20013, "0"},
                  {30012, "0"},
                  {30013, "0"}});
        env.writeIni("登录", "分厂", "一分厂");
        env.main->Branch = "一分厂";
        env.main->PriceMode = "标准单价";
        env.main->RoleText = " 毛重员 皮重员";
    }
    // Stops a simulator only if the test started one, waiting up to 3 s for it to end.
    ~WeighingTest() override {
        if (simulator.state() != QProcess::NotRunning) {
            simulator.terminate();
            simulator.waitForFinished(3000);
        }
    }

    // An update, not an insert: only codes that already have a row in sysvexo change.
    void switches(const std::map<int, const char*>& values) {
        for (const auto& [code, value] : values)
            env.admin.exec("update sysvexo set content=? where code=?", {value, code});
    }

    // An inbound voucher of the branch at a flow state, with its seal row; `columns` set more.
    void voucher(int number, int state, const std::map<std::string, zv::odbc::Value>& columns = {},
                 const char* branch = "一分厂") {
        // A fixed row whose 车马标志 is 大货车, so the 5000 minimum applies unless `columns` changes it.
        // The key row has no 密码2, so tests can tell sealed vouchers from unsealed ones. Column
        // names are pasted into the SQL; only the values are bound.
        env.admin.exec(
            "insert into foodin(分厂,凭证号,流程号,姓名,收购性质,原粮品名,县,乡,实际单价,等级,水分,杂质,"
            "容重,车马标志,车牌号,标准水分,扣量标准,水分扣价,标准单价,卸车费标准,凭证录入时间) values "
            "(?,?,?,'张三','议价','玉米','东山','河口',1183,'二等',16.5,1.0,700,'大货车','鲁A12345',"
            "14,1.2,0.5,1220,2,now())",
            {branch, number, state});
        env.admin.exec("insert into foodin_key(分厂,凭证号) values (?,?)", {branch, number});
        for (const auto& [column, value] : columns)
            env.admin.exec("update foodin set " + column + "=? where 分厂=? and 凭证号=?",
                           {value, branch, number});
    }

    // Always reads the row of branch 一分厂, as text.
    std::string stored(const std::string& column, int number, const char* table = "foodin") {
        return env.admin.queryText(
            "select " + column + " from " + table + " where 分厂='一分厂' and 凭证号=?", {number});
    }

    // The weighbridge on, with the simulator showing `weight` until told otherwise.
    void weighbridgeShowing(long long weight) {
        // Switch 1003 turns the weighbridge on, as the comment above says.
        switches({{1003, "1"}});
        if (simulator.state() != QProcess::NotRunning) {
            simulator.terminate();
            simulator.waitForFinished(3000);
            // Removing the old COM1 link makes the existence wait below see the new simulator's
            // link, not a stale one.
            std::filesystem::remove(ports.path() / "COM1");
        }
        simulator.start(SCALE_SIM, {"--link", QString::fromStdString((ports.path() / "COM1").string()),
                                    "--interval", "20", "--weight", QString::number(weight)});
        ASSERT_TRUE(simulator.waitForStarted(zv::scaledWait(3000)));
        // The window opened next must find COM1 already present.
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ports.path() / "COM1"); },
                                    zv::scaledWait(3000)));
    }

    static bool ledShows(hestova::workflows::WeighingWindowBase& window, const QString& text) {
        // The reading arrives asynchronously over the serial link, so the LED text is polled for
        // up to a scaled 5 s.
        return QTest::qWaitFor([&] { return window.led->Text() == text; }, zv::scaledWait(5000));
    }

    // In Qt, setText alone does not emit textEdited, so the signal is emitted by hand. The window
    // then handles the change as the operator's typing, which drops any earlier take.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
    }

    // True only when both confirm buttons are enabled.
    static bool confirmsEnabled(hestova::workflows::WeighingWindowBase& window) {
        return window.bbnOK->isEnabled() && window.bbnOKNew->isEnabled();
    }

    std::string printedText() const { return env.printedText(); }

    // The path of a stored snapshot inside the program folder.
    QString photo(const QString& name, const QString& folder = "photo") const {
        return QDir(env.programFolder()).filePath(folder + '/' + name);
    }

    // The environment is shared by every test in the suite and deleted in TearDownTestSuite.
    static inline HestovaEnvironment* environment = nullptr;
    HestovaEnvironment& env;
    ScriptedDialogs dialogs;
    zv::testing::ComPortFolder ports;
    QProcess simulator;
};

} // namespace weighing_testing
