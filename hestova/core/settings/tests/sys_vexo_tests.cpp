/*
 * Tests of the system-parameter window TfmSys_vexo, run against a test environment that holds a
 * database, ini files and the main window. The fixture logs in an administrator and seeds rows of
 * sysvexo with store. It opens a fresh window with open, edits widgets and presses save. It then
 * reads back stored rows, ini keys and the settings rows of syslog. Every message box a click
 * raises must be queued on dialogs before that click. The cases cover how values are shown,
 * refusals, number forms, logging, rollback and saves that meet another terminal's writes.
 */
#include "HestovaEnvironment.h"
#include "OtherTerminalSave.h"
#include "Ribbon.h"
#include "SettingsWindows.h"
#include "SystemParameters.h"
#include "TfmMain.h"
#include "TfmSys_vexo.h"
#include "WindowOpener.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class SysVexo : public ::testing::Test {
protected:
    // The administrator gets role "101". The login is checked with EXPECT, not ASSERT, so a failed
    // login still lets the test body run and report its own failures.
    SysVexo() {
        env.addUser("admin", "管理员甲", "pw", {"101"});
        EXPECT_TRUE(env.login("admin", "pw"));
    }

    std::string stored(int code) {
        return env.admin.queryText("select content from sysvexo where code=?", {std::int64_t{code}});
    }
    void store(int code, const char* content) {
        env.admin.exec("update sysvexo set content=? where code=?", {content, std::int64_t{code}});
    }
    // Returns the change text of every settings log row in insertion order, so a test can compare
    // the whole sequence, including its exact spacing.
    std::vector<std::string> log() {
        std::vector<std::string> rows;
        for (const auto& row :
             env.admin.query("select 修改内容 from syslog where 功能描述='系统设置' order by 编号").rows)
            rows.push_back(row.at(0).toText());
        return rows;
    }
    // Shows the window (FormShow) on what is stored now.
    std::unique_ptr<TfmSys_vexo> open() {
        auto w = std::make_unique<TfmSys_vexo>();
        w->FormShow();
        return w;
    }
    // The success message is queued before the click because ScriptedDialogs answers boxes in the
    // order they were expected. A pending count of zero afterwards proves the box was actually
    // shown.
    void save(TfmSys_vexo& w) {
        dialogs.expectMessage("保存成功!");
        w.btnSave->click();
        EXPECT_EQ(dialogs.pending(), 0u);
    }

    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
};

// Two switch readers differ. Code 1002 stored as "2" shows ticked, while 1101 stored as "2" shows
// unticked. The invoice boxes tick from "车号+水分+", but InvoiceFieldsText rebuilds the string in the
// window's own box order. The ini value "1" selects 吨, and a voucher key missing from the ini
// shows "0".
TEST_F(SysVexo, ShowsStoredValuesSwitchesAndIniSettings) {
    store(1002, "2");
    store(1003, "0");
    store(1101, "2");
    store(1020, "13.5");
    store(1102, "车号+水分+");
    store(1029, "实际单价");
    env.writeIni("登录", "公斤吨", "1");
    env.writeIni("录入", "入库凭证号", "1200");
    env.writeIni("短信", "msgPpen", "1");
    auto w = open();
    EXPECT_TRUE(w->switchBox(1002)->isChecked()); // anything but "0"
    EXPECT_FALSE(w->switchBox(1003)->isChecked());
    EXPECT_FALSE(w->switchBox(1101)->isChecked()); // only "1"
    EXPECT_TRUE(w->switchBox(10011)->isChecked());
    EXPECT_EQ(w->edtGLXS->text(), "13.5");
    EXPECT_EQ(w->edtFuDa->text(), "_复打");
    EXPECT_EQ(w->cbxSJFS->currentText(), "实际单价");
    EXPECT_TRUE(w->invoiceBox("车号")->isChecked());
    EXPECT_TRUE(w->invoiceBox("水分")->isChecked());
    EXPECT_FALSE(w->invoiceBox("等级")->isChecked());
    EXPECT_EQ(w->InvoiceFieldsText(), "水分+车号+");
    EXPECT_EQ(w->cbxDanwei->currentText(), "吨");
    EXPECT_EQ(w->edtRKPZH->text(), "1200");
    EXPECT_EQ(w->edtCKPZH->text(), "0");
    EXPECT_TRUE(w->cxMsg->isChecked());
    EXPECT_TRUE(w->btnSave->isEnabled());
}

// A switch is rewritten only when its stored text is "0" or "1". A "2" survives both ticking and
// unticking. All changes of one save go into a single log row, joined in table order.
TEST_F(SysVexo, SwitchesChangeOnlyFromZeroOrOneAndOneSaveLogsOneRowInTableOrder) {
    store(1003, "2");
    store(1101, "2");
    auto w = open();
    w->switchBox(1002)->setChecked(true);   // 0 -> 1
    w->switchBox(10011)->setChecked(false); // 1 -> 0
    w->switchBox(1003)->setChecked(false);  // "2" is never rewritten
    w->switchBox(1101)->setChecked(true);   // "2" shown unticked; ticking writes nothing
    save(*w);
    EXPECT_EQ(stored(1002), "1");
    EXPECT_EQ(stored(10011), "0");
    EXPECT_EQ(stored(1003), "2");
    EXPECT_EQ(stored(1101), "2");
    EXPECT_EQ(log(),
              std::vector<std::string>{" 摄像头功能 -> 从关闭到打开;  入库-录入打印 -> 从打开到关闭; "});
    EXPECT_EQ(w->qrLog.recordCount(), 1); // the log tab is reloaded

    // A second save with nothing changed must add no row, so the window compares against what it
    // stored, not against what it first loaded.
    save(*w); // nothing changed: nothing written or logged
    EXPECT_EQ(log().size(), 1u);
}

// The parameters a window stops without are written as shown when the depot lacks them or holds no
// integer in the print switch; the others stay as they are.
TEST_F(SysVexo, AParameterAWindowNeedsIsWrittenWhenGivenIfMissingAndAsShownIfIllFormed) {
    // Deleting the rows leaves 10011 missing, so it shows partially checked with the "未设置" label,
    // and the numeric boxes show empty. Code 10013 holds the non-integer "是".
    env.admin.exec("delete from sysvexo where code in (10011,1020,1021,1022,1002)");
    store(10013, "是");
    auto rowsOf = [this](const char* codes) {
        return env.admin.queryText(std::string("select count(*) from sysvexo where code in (") + codes + ")");
    };
    auto w = open();
    EXPECT_EQ(w->switchBox(10011)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w->switchBox(10011)->text(), "质检（未设置）");
    for (QLineEdit* box : {w->edtGLXS, w->edtKLBZ, w->edtRS})
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
    w->edtServer->setText("10.0.0.9"); // a save of something else adds none of them
    // Only the server address is written. The missing parameters stay absent even though the
    // window showed them.
    save(*w);
    EXPECT_EQ(rowsOf("10011,1020,1021,1022"), "0");
    EXPECT_EQ(log(), std::vector<std::string>{" 上传服务器地址：  -> 10.0.0.9;"});

    w = open();
    w->edtGLXS->setText("9"); // what is typed meets the rules of its box
    dialogs.expectMessage("提醒，干粮系数不能设置小于10！");
    w->btnSave->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    // Clearing the box of a missing parameter is accepted and writes nothing. In the later
    // moisture test, an empty box for an existing row is refused. Clicking the partial switch
    // ticks it and drops the suffix from its label.
    w->edtGLXS->clear();
    w->switchBox(10011)->click();
    EXPECT_EQ(w->switchBox(10011)->text(), "质检");
    w->edtKLBZ->setText("1.2");
    w->switchBox(1002)->setChecked(true);
    w->switchBox(10013)->setChecked(false);
    save(*w);
    EXPECT_EQ(stored(10011), "1");
    EXPECT_EQ(stored(1021), "1.2");
    // Ticking 1002 while its row is missing adds no row, unlike 10011 and 1021. Unticking 10013
    // leaves "是" untouched.
    EXPECT_EQ(rowsOf("1020,1022,1002"), "0");
    EXPECT_EQ(stored(10013), "是");
    EXPECT_EQ(log().back(), " 入库-录入打印 -> 从“未设置”改为打开;  扣量标准修改 未设置 -> 1.2;");

    // An ill-formed "是" in the print switch is rewritten when unticked, and the log quotes the old
    // text. A repeat save adds nothing, so three rows remain.
    store(10011, "是");
    w = open();
    w->switchBox(10011)->setChecked(false);
    save(*w);
    EXPECT_EQ(stored(10011), "0");
    EXPECT_EQ(log().back(), " 入库-录入打印 -> 从“是”改为关闭; ");
    save(*w);
    EXPECT_EQ(log().size(), 3u);
}

// Each refusal must leave everything unwritten, including the other edits and the ini voucher
// number. The boundary runs between "9.99", which is refused, and "10", which is accepted. An
// empty box is refused here because the row exists and holds the seeded "14".
TEST_F(SysVexo, StandardMoistureBelowTenRefusesTheWholeSave) {
    const std::pair<const char*, const char*> refusals[] = {
        {"9.99", "提醒，干粮系数不能设置小于10！"},
        {"abc", "“标准水分”必须是数字！"},
        {"", "提醒，干粮系数不能设置小于10！"},
    };
    for (const auto& [refused, message] : refusals) {
        auto w = open();
        w->switchBox(1002)->setChecked(true);
        w->edtKLBZ->setText("2");
        w->edtRKPZH->setText("77");
        w->edtGLXS->setText(refused);
        dialogs.expectMessage(message);
        w->btnSave->click();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored(1002), "0") << refused;
        EXPECT_EQ(stored(1021), "1.2") << refused;
        EXPECT_TRUE(log().empty()) << refused;
        EXPECT_EQ(env.readIni("录入", "入库凭证号"), "") << refused;
    }
    // With only the moisture changed, the log shows the seeded "14" as the old value.
    auto w = open();
    w->edtGLXS->setText("10");
    save(*w);
    EXPECT_EQ(stored(1020), "10");
    EXPECT_EQ(log(), std::vector<std::string>{" 干粮系数修改 14 -> 10;"});
}

// Numbers are compared as numbers. "1.20" against the stored "1.2" writes "1.2" and logs nothing.
// "1" against "1.0" keeps "1.0" and logs nothing. A real change writes the general form and logs
// the stored text, as in "1.0 -> 0". A zero in some boxes raises a warning but is still saved, and
// the box then shows "0".
TEST_F(SysVexo, NumericValuesAreWrittenInGeneralFormAndLoggedOnlyWhenTheNumberChanges) {
    struct Case {
        // A pointer to member lets one table of cases drive several line edits of the same window.
        QLineEdit* TfmSys_vexo::*field;
        int code;
        const char* typed;
        const char* message; // warning shown, or nullptr
        const char* written;
        const char* entry; // log entry, or nullptr when unchanged
    };
    const Case cases[] = {
        {&TfmSys_vexo::edtKLBZ, 1021, "1.20", nullptr, "1.2", nullptr},
        {&TfmSys_vexo::edtKLBZ, 1021, "0", "提醒，扣量标准设置为0，或者是非数字！", "0",
         " 扣量标准修改 1.2 -> 0;"},
        {&TfmSys_vexo::edtKLBZ, 1021, "1.250", nullptr, "1.25", " 扣量标准修改 1.2 -> 1.25;"},
        {&TfmSys_vexo::edtRS, 1022, "0.0", nullptr, "0", " 让水修改 1.0 -> 0;"},
        {&TfmSys_vexo::edtRS, 1022, "1", nullptr, "1.0", nullptr},
        {&TfmSys_vexo::edtXCF, 1026, "0", "提醒，卸车费设置为0，或者是非数字！", "0", " 卸车费修改 2 -> 0;"},
        {&TfmSys_vexo::edtSFKJ, 1027, "0.5", nullptr, "0.5", "水分扣价修改 0 -> 0.5;"},
    };
    for (const Case& c : cases) {
        // The log is cleared and, at the end, the stored value is restored, so each case starts
        // from the same seed.
        env.admin.exec("delete from syslog");
        auto w = open();
        const std::string before = stored(c.code);
        ((*w).*c.field)->setText(c.typed);
        if (c.message)
            dialogs.expectMessage(c.message);
        save(*w);
        if (c.message) {
            EXPECT_EQ(((*w).*c.field)->text(), "0");
        }
        EXPECT_EQ(stored(c.code), c.written) << c.typed;
        EXPECT_EQ(log(), c.entry ? std::vector<std::string>{c.entry} : std::vector<std::string>{}) << c.typed;
        store(c.code, before.c_str());
    }
}

// Every refusal names its box. Voucher numbers and decimal places must be integers, so "3.5" is
// refused for the decimals, and nothing is written to the database or the ini.
TEST_F(SysVexo, ANonNumberIsRefusedNamingItsBoxAndNothingIsWritten) {
    const struct {
        QWidget* (*box)(TfmSys_vexo&);
        const char* typed;
        const char* message;
    } cases[] = {
        {[](TfmSys_vexo& w) -> QWidget* { return w.edtKLBZ; }, "abc", "“扣量标准”必须是数字！"},
        {[](TfmSys_vexo& w) -> QWidget* { return w.edtRS; }, "1.0x", "“让水”必须是数字！"},
        {[](TfmSys_vexo& w) -> QWidget* { return w.edtRKPZH; }, "7a", "“入库起始凭证号”必须是整数！"},
        {[](TfmSys_vexo& w) -> QWidget* { return w.edtDanjiaJD; }, "3.5", "“单价小数位数”必须是整数！"},
    };
    for (const auto& c : cases) {
        auto w = open();
        w->switchBox(1002)->setChecked(true);
        QWidget* box = c.box(*w);
        // The decimal-places box is a combo box. qobject_cast returns null for a line edit, so
        // those boxes take the else branch.
        if (auto* combo = qobject_cast<QComboBox*>(box))
            combo->setEditText(c.typed);
        else
            static_cast<QLineEdit*>(box)->setText(c.typed);
        dialogs.expectMessage(c.message);
        w->btnSave->click();
        EXPECT_EQ(dialogs.pending(), 0u) << c.typed;
        EXPECT_EQ(stored(1002), "0") << c.typed;
        EXPECT_TRUE(log().empty()) << c.typed;
        EXPECT_EQ(env.readIni("录入", "入库凭证号"), "") << c.typed;
    }
}

// The log orders its entries by a fixed sequence, not by edit order. The invoice string is rebuilt
// in box order, "等级+水分+", even though 水分 was ticked first.
TEST_F(SysVexo, TextValuesLookupModeDecimalsAndInvoiceFields) {
    store(1025, "水分");
    auto w = open();
    w->edtQJFS->setEditText("按质论价"); // not a lookup mode: replaced
    w->edtDanjiaJD->setEditText("4");
    w->edtFuDa->setText("_重打");
    w->edtServer->setText("10.0.0.9");
    w->invoiceBox("水分")->setChecked(true);
    w->invoiceBox("等级")->setChecked(true);
    save(*w);
    // After saving, the window shows the lookup mode it stored, not the text that was typed.
    EXPECT_EQ(w->edtQJFS->currentText(), "等级+水分");
    EXPECT_EQ(stored(1025), "等级+水分");
    EXPECT_EQ(stored(1028), "4");
    EXPECT_EQ(stored(1023), "_重打");
    EXPECT_EQ(stored(1103), "10.0.0.9");
    EXPECT_EQ(stored(1102), "等级+水分+");
    EXPECT_EQ(log(), std::vector<std::string>{" 复打字样修改 _复打 -> _重打; 取价方式修改 水分 -> 等级+水分; "
                                              "单价小数位数修改 3 -> 4; 发票字符串修改  -> 等级+水分+; "
                                              "上传服务器地址：  -> 10.0.0.9;"});
}

// Saving updates PriceMode on the main window at once, in both directions, so no restart is
// needed.
TEST_F(SysVexo, PricingModeTakesEffectAtOnceAsAtStartUp) {
    auto w = open();
    w->cbxSJFS->setCurrentText("实际单价");
    save(*w);
    EXPECT_EQ(stored(1029), "实际单价");
    EXPECT_EQ(env.main->PriceMode, "实际单价");
    EXPECT_EQ(log(), std::vector<std::string>{"算价方式修改 标准单价 -> 实际单价;"});
    w->cbxSJFS->setCurrentText("标准单价");
    save(*w);
    EXPECT_EQ(env.main->PriceMode, "标准单价");
}

// The trigger makes only the update of row 1103 fail. Since 1002 stays "0" and no log row appears,
// the earlier writes of the same save are rolled back with it. The message box shows the
// database's error text.
TEST_F(SysVexo, AFailedUpdateLeavesEveryParameterAndTheLogUnchanged) {
    env.admin.exec("create trigger refuse_upload_server before update on sysvexo for each row "
                   "if new.code=1103 then signal sqlstate '45000' set message_text='refused'; end if");
    auto w = open();
    w->switchBox(1002)->setChecked(true);
    w->edtServer->setText("10.0.0.9");
    dialogs.expectMessage(""); // the database's error
    w->btnSave->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(stored(1002), "0");
    EXPECT_TRUE(log().empty());
}

// While the OtherTerminalSave object lives, another connection's update of row 1103 meets this
// save. Both values must still land, and only one log row may be written.
TEST_F(SysVexo, ASaveMeetingAnotherTerminalsSaveRunsAgainWithOneLogRow) {
    auto w = open();
    w->switchBox(1002)->setChecked(true);
    w->edtServer->setText("10.0.0.9");
    {
        hestova::testing::OtherTerminalSave other(env.database,
                                                  "update sysvexo set content=content where code=1103");
        save(*w);
    }
    EXPECT_EQ(stored(1002), "1");
    EXPECT_EQ(stored(1103), "10.0.0.9");
    EXPECT_EQ(log().size(), 1u);
}

// Another administrator adds missing parameters while this one's save adds them too: the other's
// values stay and show in the window, this one is told which were not changed, and the log holds only
// what this save wrote.
TEST_F(SysVexo, AParameterAddedMeanwhileByAnotherAdministratorIsNotLoggedAsWritten) {
    // The other terminal inserts the very rows this save would add. Its values win, the message
    // names both parameters by page and label, and the log records only the server address.
    env.admin.exec("delete from sysvexo where code in (10011,1021)");
    auto w = open();
    w->switchBox(10011)->click();
    w->edtKLBZ->setText("1.2");
    w->edtServer->setText("10.0.0.9");
    {
        hestova::testing::OtherTerminalSave other(
            env.database, "insert into sysvexo(code,content) values (10011,'0'),(1021,'1.5')");
        dialogs.expectMessage("以下参数已由其他管理员设置，本次没有修改：“凭证打印 → 入库凭证打印：质检”、"
                              "“计价设置 → 扣量标准”。窗口中已显示其现在的值，其余设置已保存。");
        w->btnSave->click();
        EXPECT_EQ(dialogs.pending(), 0u);
    }
    EXPECT_EQ(stored(10011), "0");
    EXPECT_EQ(stored(1021), "1.5");
    EXPECT_EQ(stored(1103), "10.0.0.9");
    EXPECT_EQ(log(), std::vector<std::string>{" 上传服务器地址：  -> 10.0.0.9;"});
    EXPECT_EQ(w->switchBox(10011)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w->edtKLBZ->text(), "1.5");
    EXPECT_EQ(w->edtServer->text(), "10.0.0.9");

    // The window now shows the stored values, including those the other administrator set, so a
    // repeat save finds nothing to write.
    save(*w); // what the window shows now is stored: nothing more to write
    EXPECT_EQ(log().size(), 1u);
}

// Voucher numbers go to the ini exactly as typed. The unit combo maps 吨 to "1" and 公斤 to "0", and
// the message checkbox maps to "1" or "0".
TEST_F(SysVexo, IniSettingsAreWrittenAsTyped) {
    auto w = open();
    w->edtRKPZH->setText("1500");
    w->edtCKPZH->setText("2500");
    w->edtWGPZH->setText("3500");
    w->cbxDanwei->setCurrentText("吨");
    w->cxMsg->setChecked(false);
    save(*w);
    EXPECT_EQ(env.readIni("录入", "入库凭证号"), "1500");
    EXPECT_EQ(env.readIni("出库", "出库凭证号"), "2500");
    EXPECT_EQ(env.readIni("外购", "外购凭证号"), "3500");
    EXPECT_EQ(env.readIni("登录", "公斤吨"), "1");
    EXPECT_EQ(env.readIni("短信", "msgPpen"), "0");
    w->cbxDanwei->setCurrentText("公斤");
    w->cxMsg->setChecked(true);
    save(*w);
    EXPECT_EQ(env.readIni("登录", "公斤吨"), "0");
    EXPECT_EQ(env.readIni("短信", "msgPpen"), "1");
}

// The role gets only the read right on Sys_vexo. The upload group, save and export are then
// disabled.
TEST_F(SysVexo, ReadRightDisablesUploadGroupSaveAndExport) {
    env.addUser("zhang", "张三", "secret", {"201"});
    env.admin.exec(
        "update 角色权限表 set 权限='1' where 角色名='201' and 模块名='Sys_vexo' and 控制编码='read'");
    ASSERT_TRUE(env.login("zhang", "secret"));
    auto w = open();
    EXPECT_FALSE(w->gbUpload->isEnabled());
    EXPECT_FALSE(w->btnSave->isEnabled());
    EXPECT_FALSE(w->bbnOut->isEnabled());
}

// registerSettingsWindows must run before the ribbon action can open the window. expectModal
// catches the dialog by object name, checks its title and rejects it.
TEST_F(SysVexo, OpensFromTheRibbon) {
    hestova::registerSettingsWindows();
    dialogs.expectModal("fmSys_vexo", [](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), "系统参数设置");
        return int(QDialog::Rejected);
    });
    env.main->dxRibbon1->action("actSys_vexo")->trigger();
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
