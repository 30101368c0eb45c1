/*
 * Drives the grain intake entry window (TfmLuRu) through a seeded test database: saving, stamping,
 * sealing, printing, voucher numbering, rights, validation and look-ups. The Entry fixture seeds
 * users, role rights, reference tables and ini defaults once per test, then opens a fresh window
 * as a chosen user. Tests act either through real focus and key events (keyIn, after openActive)
 * or by setting text and emitting the edit signal (type). They then read results back from the
 * window, the foodin and foodin_key tables, the ini file and the PDF spool folder. Every message
 * box a test expects must be announced to ScriptedDialogs before the step that shows it.
 */
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmLuRu.h"
#include "TfmMain.h"
#include "TfmSys_vexo.h"
#include "TfmWait.h"
#include "VoucherNumbering.h"
#include "WindowOpener.h"
#include "WorkflowWindows.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/user_input.h"
#include "testing/wait_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>

namespace {

using hestova::workflows::TfmLuRu;
using zv::forms::testing::ScriptedDialogs;

// Fixture shared by every test here; each test builds its own database, ini and windows from this
// constructor.
class Entry : public ::testing::Test {
protected:
    // Seeds the defaults that most expectations rest on: the moisture default 16.5 falls in the
    // 14.1–20 range, giving the form 半干粮, and the first listed volume weight 660 falls in
    // 650–689.9, giving the grade 三等. The one base price, 1220, is keyed to moisture 14.0.
    Entry() {
        // One user holds role 301, which gets read and edit on Luru below (right level 2), and one
        // holds only 303, which gets read alone (right level 1).
        env.addUser("li", "李四", "pw", {"301:化验员", "302:毛重员"});
        env.addUser("wang", "王五", "pw", {"303:毛重员"});
        env.admin.exec(
            "update 角色权限表 set 权限='1' where 模块名='Luru' and "
            "((角色名='301' and 控制编码 in ('read','edit')) or (角色名='303' and 控制编码='read'))");
        env.admin.exec("insert into foodkind values ('玉米')");
        env.admin.exec("insert into buykind(收购性质) values ('议价'),('国家临时存储')");
        env.admin.exec("insert into foodwet(水分,顺序) values (14.0,1),(16.5,2)");
        env.admin.exec("insert into foodvolume(容重,顺序) values (660,1),(700,2)");
        env.admin.exec("insert into cartype(车马标志,最小重量) values ('大货车',5000)");
        env.admin.exec(
            "insert into area(县,乡) values ('东山县',''),('东山县','城关镇'),('东山县','河口乡')");
        env.admin.exec("insert into stock(原粮品名,收购性质,型态,最小水分,最大水分) values "
                       "('玉米','议价','干粮',0,14),('玉米','议价','半干粮',14.1,20)");
        env.admin.exec("insert into foodlevel(原粮品名,收购性质,等级,最大容重,最小容重) values "
                       "('玉米','议价','二等',719.9,690),('玉米','议价','三等',689.9,650)");
        env.admin.exec("insert into wetprice(原粮品名,收购性质,水分,价格) values ('玉米','议价',14.0,1220)");
        // The content of parameter 1025 is what the complete-entry test finds stored as 取值方式.
        env.admin.exec("update sysvexo set content='水分' where code=1025");
        env.writeIni("录入", "水分", "16.5");
        env.writeIni("录入", "车马标志", "大货车");
        env.writeIni("录入", "化验员", "李四");
        // Printed vouchers land as PDFs in the spool folder, which printed() lists, so an empty
        // list means nothing was printed.
        env.printIntoPdfFolder();
    }

    QStringList printed() const {
        return QDir(QDir(env.programFolder()).filePath("spool")).entryList({"*.pdf"}, QDir::Files);
    }

    std::string printedText() const { return env.printedText(); }

    // EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
    // returning void. The terminal MAC set here is what the save stamps into the MAC column.
    std::unique_ptr<TfmLuRu> open(const char* user = "li") {
        EXPECT_TRUE(env.login(user, "pw"));
        env.main->TerminalMac = "00:1A:2B:3C:4D:5E";
        env.main->LoadPriceMode();
        // The window takes the user's right level for module "Luru", so the logged-in user decides
        // which buttons are enabled.
        auto window = std::make_unique<TfmLuRu>(env.main.get(), env.main->GetModuleRight("Luru"));
        window->show();
        return window;
    }

    // The window shown and active, so that the focus moves as an operator moves it.
    std::unique_ptr<TfmLuRu> openActive() {
        auto window = open();
        QApplication::setActiveWindow(window.get());
        // Without an active window, setFocus and key clicks would not move focus or fire focus-out
        // handlers as they do for an operator.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    // Types into a box as an operator does: focus, select all, keys.
    static void keyIn(TfmLuRu& window, const char* control, const QString& text) {
        QWidget* box = window.control(control);
        box->setFocus(Qt::MouseFocusReason);
        // List fields are combo boxes whose text lives in their line edit; every other field is a
        // plain line edit.
        QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
        line->selectAll();
        QTest::keyClicks(line, text);
    }

    // Sets the text directly with no focus or key events, so no key-up or leave handlers run.
    static void type(TfmLuRu& window, const char* control, const QString& text) {
        QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
        line->setText(text);
        // QLineEdit::setText does not emit textEdited, so it is emitted here to make the window
        // react as it does to a user edit.
        emit line->textEdited(text);
    }

    // The column is spliced into the SQL unquoted, so callers may pass expressions such as
    // concat_ws over several columns; only the 一分厂 branch is read.
    std::string stored(const char* column, int voucher) {
        return env.admin.queryText(
            std::string("select ") + column + " from foodin where 分厂='一分厂' and 凭证号=?", {voucher});
    }

    // Owns the test database, ini file, spool folder and main window, and gives admin access for
    // seeding and checking.
    hestova::testing::HestovaEnvironment env;
    // Expected message boxes and modal windows are queued here and answered in order; pending()
    // counts those not yet shown.
    ScriptedDialogs dialogs;
};

// Worked case: with the branch's maximum at 37 and ini 100, the next number is 101 and the ini
// stays 100. With ini 20, the table wins, so 38 is issued and 37 is written. A non-numeric ini is
// ignored. The other branch's 500 never counts.
TEST_F(Entry, VoucherNumbersFollowTheTableAndTheIniFloor) {
    // Only connects, without logging in or opening a window, so NextVoucherNo is tested on its
    // own.
    env.connect();
    env.main->Branch = "一分厂";
    const hestova::workflows::VoucherCounter counter{"foodin", "录入", "入库凭证号"};
    EXPECT_EQ(NextVoucherNo(counter), 1);
    EXPECT_EQ(env.readIni("录入", "入库凭证号"), ""); // not written while the table is below it

    env.admin.exec("insert into foodin(分厂,凭证号) values ('一分厂',37),('二分厂',500)");
    env.writeIni("录入", "入库凭证号", "100");
    EXPECT_EQ(NextVoucherNo(counter), 101);
    EXPECT_EQ(env.readIni("录入", "入库凭证号"), "100");

    env.writeIni("录入", "入库凭证号", "20");
    EXPECT_EQ(NextVoucherNo(counter), 38);
    EXPECT_EQ(env.readIni("录入", "入库凭证号"), "37"); // the table's maximum, not the number issued

    env.writeIni("录入", "入库凭证号", "abc");
    EXPECT_EQ(NextVoucherNo(counter), 38);
}

// Opens with the fixture defaults and saves with only a seller name typed, then checks every
// derived column against the seeded reference rows.
TEST_F(Entry, ACompleteEntryIsStoredStampedSealedAndPrinted) {
    auto window = open();
    EXPECT_EQ(window->text("edtPZH"), "1");
    EXPECT_EQ(window->text("edtDJ"), "三等");
    EXPECT_EQ(window->text("edtXT"), "半干粮");
    EXPECT_EQ(window->text("edtSF"), "16.5");
    EXPECT_EQ(window->text("edtBZDJ"), "1220");
    // The shown price differs from the standard 1220 because the default moisture 16.5 is above
    // the standard 14.0.
    EXPECT_EQ(window->text("edtDanjia"), "1183");
    EXPECT_EQ(window->bbnOK->text(), "确认并打印");
    EXPECT_TRUE(window->bbnToZJ->isEnabled());
    type(*window, "edtXM", "张三");
    window->bbnOK->click();

    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(stored("流程号", 1), "1");
    EXPECT_EQ(stored("录入员", 1), "李四");
    EXPECT_EQ(stored("MAC", 1), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(stored("凭证录入时间 is not null", 1), "1");
    EXPECT_EQ(
        stored(
            "concat_ws('/',姓名,检验单号,原粮品名,收购性质,水分,容重,等级,杂质,型态,散袋积,检验员,车马标志)",
            1),
        "张三/1/玉米/议价/16.5/660.0/三等/1.0/半干粮/散积/李四/大货车");
    EXPECT_EQ(stored("concat_ws('/"
                     "',标准水分,扣量标准,水分扣价,实际水分,取值方式,卸车费标准,标准单价,实际单价,取值单价)",
                     1),
              "14.0/1.20/0.00/15.5/水分/2.0/1220.0/1183.0/1183.0");
    EXPECT_EQ(stored("concat_ws('/',flagn,生霉,整精米,是否重新毛重)", 1), "0/0.0/0.0/否");
    const QString seal = QString::fromStdString(
        env.admin.queryText("select 密码1 from foodin_key where 分厂='一分厂' and 凭证号=1"));
    // The seal row is decrypted with the main window's seal key and must start with the expected
    // prefix.
    EXPECT_TRUE(fmWait->DecryptString(seal, env.main->SealKey).startsWith("1xx"));
    // The inspection voucher, printed and recorded.
    const std::string voucher = printedText();
    for (const char* text : {"一分厂", "张三", "玉米", "议价", "三等", "李四"})
        EXPECT_NE(voucher.find(text), std::string::npos) << text << " in\n" << voucher;
    // Printing is also logged in foodin_verify with branch, voucher, type and the printing user.
    EXPECT_EQ(env.admin.queryText("select concat(分厂,凭证号,类型,打印人) from foodin_verify"),
              "一分厂1凭证质检李四");
}

// Goes through the same path as the application's ribbon: registers the workflow windows, finds
// the action by name, and opens it modally.
TEST_F(Entry, TheRibbonActionOpensTheWindowWithTheUsersRightLevel) {
    ASSERT_TRUE(env.login("li", "pw"));
    env.main->LoadPriceMode();
    hestova::registerWorkflowWindows();
    const auto actions = hestova::ribbonActions();
    const auto entry = std::ranges::find(actions, std::string_view("actLuRu"), &hestova::RibbonAction::name);
    ASSERT_NE(entry, actions.end());
    // The callback runs while the window is modal; returning its result ends the modal loop that
    // openWindow started.
    dialogs.expectModal("TfmLuRu", [this](QDialog& shown) {
        auto& window = dynamic_cast<TfmLuRu&>(shown);
        EXPECT_EQ(window.windowTitle(), "质检录入");
        EXPECT_EQ(window.RightLevel, 2);
        type(window, "edtXM", "张三");
        window.bbnOK->click();
        return window.result();
    });
    hestova::openWindow(*entry, env.main.get());
    EXPECT_EQ(stored("concat(姓名,流程号)", 1), "张三1");
}

// Parameter 10011 set to 0 turns off printing after save, which also changes the OK button's label
// from 确认并打印.
TEST_F(Entry, SaveAndNewPreparesTheNextVoucherWithoutPrintingWhenSwitchedOff) {
    env.admin.exec("update sysvexo set content='0' where code=10011");
    auto window = open();
    EXPECT_EQ(window->bbnOK->text(), "确认并关闭");
    EXPECT_EQ(window->bbnOKNew->text(), "确认并生成新凭证");
    type(*window, "edtXM", "张三");
    // Saving with the new-voucher button keeps the window open, advances the voucher and flow
    // numbers to 2 and clears the seller name.
    window->bbnOKNew->click();
    EXPECT_EQ(window->text("edtPZH"), "2");
    EXPECT_EQ(window->text("cxDBMaskEdit14"), "2");
    EXPECT_EQ(window->text("edtXM"), "");
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin where 流程号=1"), "1");
    EXPECT_TRUE(printed().isEmpty());

    // The current values become the defaults of the next vouchers.
    type(*window, "edtZZ", "2.5");
    type(*window, "edtHYY", "王化验");
    dialogs.expectMessage("设置默认值成功！");
    // The set-default button writes the current field values to the 录入 section of the ini,
    // including untouched ones such as the grain name and 整精米.
    window->bbnSetDefault->click();
    EXPECT_EQ(env.readIni("录入", "杂质"), "2.5");
    EXPECT_EQ(env.readIni("录入", "化验员"), "王化验");
    EXPECT_EQ(env.readIni("录入", "原粮品名"), "玉米");
    EXPECT_EQ(env.readIni("录入", "整精米"), "0");
}

TEST_F(Entry, ThePriceMayBeOverwrittenWhenParameter1006Allows) {
    auto window = open();
    EXPECT_TRUE(window->edit("edtDanjia")->isReadOnly());
    env.admin.exec("update sysvexo set content='1' where code=1006");
    // NewVoucher re-reads parameter 1006, so the price box becomes editable without reopening the
    // window.
    window->NewVoucher();
    EXPECT_FALSE(window->edit("edtDanjia")->isReadOnly());
    type(*window, "edtXM", "张三");
    type(*window, "edtDanjia", "1200.5");
    window->bbnOK->click();
    // Only the actual price takes the typed 1200.5; the standard price stays at the looked-up
    // 1220.
    EXPECT_EQ(stored("concat_ws('/',实际单价,标准单价)", 1), "1200.5/1220.0");
}

// The row with voucher 37 makes the window offer 38 on opening.
TEST_F(Entry, ANumberTakenByAnotherTerminalIsReplacedByTheNext) {
    env.admin.exec("insert into foodin(分厂,凭证号,流程号) values ('一分厂',37,1)");
    auto window = open();
    EXPECT_EQ(window->text("edtPZH"), "38");
    type(*window, "edtXM", "张三");
    // Another terminal takes 38 after the window showed it, so the save must detect the clash,
    // tell the new number and store under 39. The inspection number keeps the 38 that was shown.
    env.admin.exec("insert into foodin(分厂,凭证号,流程号) values ('一分厂',38,1)");
    dialogs.expectMessage("请注意，原凭证号已经被抢占，本次凭证号更新为：39");
    EXPECT_TRUE(window->SaveEntry());
    EXPECT_EQ(stored("concat(姓名,检验单号)", 39), "张三38");

    // A terminal still inside its save holds the number: this save waits for it and takes the next one.
    window->NewVoucher();
    EXPECT_EQ(window->text("edtPZH"), "40");
    type(*window, "edtXM", "赵六");
    // The open transaction leaves voucher 40 uncommitted while SaveEntry runs.
    env.admin.begin();
    env.admin.exec("insert into foodin(分厂,凭证号,流程号) values ('一分厂',40,1)");
    // Commits after 300 ms from another thread, so SaveEntry has to block on the uncommitted row
    // instead of failing or reusing 40.
    std::thread other([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        env.admin.commit();
    });
    dialogs.expectMessage("请注意，原凭证号已经被抢占，本次凭证号更新为：41");
    EXPECT_TRUE(window->SaveEntry());
    // Joined only after the save, since the commit must happen while SaveEntry is waiting.
    other.join();
    EXPECT_EQ(stored("姓名", 41), "赵六");
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin where 凭证号=40"), "1");
    // Both moved vouchers, 39 and 41, got their seal rows; the competing 40 has none from this
    // window.
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin_key where 凭证号 in (39,41)"), "2");
}

// A depot that lacks a parameter the window needs, or holds no number in it: the window tells which one,
// what it is for and where it is set, and offers no save; set there, the next window saves.
TEST_F(Entry, AMissingParameterIsNamedWithWhereItIsSet) {
    // Shared middle part of each expected message, naming where the administrator finds the
    // setting.
    const std::string settings = "请管理员在“系统信息 → 系统设置”的“";
    // What the administrator does in 系统设置: a missing one is given a value, an ill-formed one is
    // written as its box shows it.
    const auto tickPrintSwitch = [](TfmSys_vexo& settings) {
        settings.switchBox(10011)->click();
    };
    const auto leaveAsShown = [](TfmSys_vexo&) {
    };
    // Each case either deletes the parameter row (content nullptr) or writes an ill-formed value.
    // It then gives the exact message expected on opening and the action taken in the settings
    // window to repair it.
    const struct {
        int code;
        const char* content; // nullptr: no row
        std::string told;
        std::function<void(TfmSys_vexo&)> set;
    } cases[] = {
        {10011, nullptr,
         "系统参数10011（质检录入保存后是否打印入库凭证，1为打印，0为不打印）没有设置，应为整数。" +
             settings + "凭证打印 → 入库凭证打印：质检”处设置并保存后再试。",
         tickPrintSwitch},
        {10011, "是",
         "系统参数10011（质检录入保存后是否打印入库凭证，1为打印，0为不打印）应为整数，现为“是”。" +
             settings + "凭证打印 → 入库凭证打印：质检”处设置并保存后再试。",
         leaveAsShown},
        {1020, nullptr,
         "系统参数1020（标准水分，计算单价用）没有设置，应为数字。" + settings +
             "计价设置 → 标准水分”处设置并保存后再试。",
         [](TfmSys_vexo& settings) {
             settings.edtGLXS->setText("14");
         }},
    };
    env.addUser("admin", "管理员甲", "pw", {"101"});
    // Each pass breaks one parameter, checks the refusal, repairs it through the settings window
    // as the admin user, then saves one voucher as the default user.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.content == nullptr)
            env.admin.exec("delete from sysvexo where code=?", {c.code});
        else
            env.admin.exec("update sysvexo set content=? where code=?", {c.content, c.code});
        dialogs.expectMessage(QString::fromStdString(c.told));
        auto refused = open();
        // The announced message must have been shown when the window opened, not later at save
        // time.
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_FALSE(refused->bbnOK->isEnabled());

        // Role 101 is given to the admin user only for this test; the settings window works with
        // whoever is logged in.
        ASSERT_TRUE(env.login("admin", "pw"));
        TfmSys_vexo settingsWindow;
        settingsWindow.FormShow();
        c.set(settingsWindow);
        dialogs.expectMessage("保存成功!");
        settingsWindow.btnSave->click();
        // open() logs the default user back in, so the save runs with normal entry rights.
        auto window = open();
        type(*window, "edtXM", "张三");
        EXPECT_TRUE(window->SaveEntry());
        EXPECT_EQ(dialogs.pending(), 0u);
    }
    // Three saves, one per case, each priced at the default 1183, give 3 × 1183 = 3549.0.
    EXPECT_EQ(env.admin.queryText("select concat_ws('/',count(*),sum(实际单价)) from foodin"), "3/3549.0");
    // The repaired parameter 10011 must exist as exactly one row with content 1, whether it was
    // added after deletion or rewritten from 是.
    EXPECT_EQ(env.admin.queryText("select concat_ws('/',count(*),content) from sysvexo where code=10011"),
              "1/1");
}

// The trigger makes every insert into foodin_key fail with the given SQL message.
TEST_F(Entry, AFailedSaveShowsTheErrorAndLeavesNoRowNorSeal) {
    env.admin.exec("create trigger luru_seal_fails before insert on foodin_key for each row "
                   "signal sqlstate '45000' set message_text='seal table locked'");
    auto window = open();
    type(*window, "edtXM", "张三");
    dialogs.expectMessage({});
    // Nothing is inserted into foodin even though only the seal insert fails, so the row and its
    // seal must be stored or dropped together.
    EXPECT_FALSE(window->SaveEntry());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(dialogs.shown()[0].text.contains("seal table locked"));
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin"), "0");
    EXPECT_TRUE(printed().isEmpty());

    // The entry is still there and can be saved once the fault is gone.
    env.admin.exec("drop trigger luru_seal_fails");
    EXPECT_EQ(window->text("edtXM"), "张三");
    EXPECT_EQ(window->text("edtPZH"), "1");
    EXPECT_TRUE(window->SaveEntry());
    EXPECT_EQ(stored("concat(姓名,流程号,实际单价)", 1), "张三11183.0");
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin_key"), "1");
}

// Checks that each button is disabled and that calling its click handler directly, bypassing the
// disabled state, still stores nothing.
TEST_F(Entry, AReadOnlyUserCannotSaveByAnyButton) {
    auto window = open("wang");
    EXPECT_EQ(window->RightLevel, 1);
    for (QPushButton* button : {window->bbnOK, window->bbnOKNew, window->bbnToZJ, window->bbnSetDefault})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    type(*window, "edtXM", "张三");
    window->bbnOKClick();
    window->bbnOKNewClick();
    window->bbnToZJClick();
    EXPECT_FALSE(window->SaveEntry());
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin"), "0");
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin_key"), "0");
}

// Breaks one field at a time and expects its own message, the 提醒 caption, the error icon, and
// focus moved to the box to correct.
TEST_F(Entry, InvalidEntriesAreRefusedInOrderWithTheirMessages) {
    auto window = open();
    type(*window, "edtXM", "张三");
    struct Case {
        const char* column;
        const char* value; // nullptr clears
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"原粮品名", nullptr, "请选择原粮品名！", "edtYLPM"},
        {"收购性质", nullptr, "请选择收购性质！", "edtSGXZ"},
        {"姓名", nullptr, "请输入姓名！", "edtXM"},
        {"水分", nullptr, "请输入水分！", "edtSF"},
        {"容重", nullptr, "请输入容重！", "edtRZ"},
        {"杂质", nullptr, "请输入杂质！", "edtZZ"},
        {"实际单价", nullptr, "请输入单价！", "edtDanjia"},
        {"实际单价", "0", "请输入单价！", "edtDanjia"},
        {"车马标志", nullptr, "请输入车马标志！", "edtCMBZ"},
        {"标准单价", nullptr, "没有找到标准单价，请确认已经输入过标准水分的单价！", "edtSF"},
        {"标准单价", "0", "没有找到标准单价，请确认已经输入过标准水分的单价！", "edtSF"},
    };
    // Activated so that focusWidget() reports where ValidateEntry put the focus.
    window->activateWindow();
    for (const Case& c : cases) {
        auto field = window->record().fieldByName(c.column);
        const auto kept = field.value();
        // Edits the bound record directly rather than the boxes, so only validation is exercised
        // and no look-up handler runs.
        c.value ? field.setText(c.value) : field.clear();
        dialogs.expectMessage(c.message);
        EXPECT_FALSE(window->ValidateEntry()) << c.message;
        EXPECT_EQ(dialogs.shown().back().caption, "提醒");
        EXPECT_EQ(dialogs.shown().back().flags, unsigned(zv::forms::MB_ICONERROR));
        EXPECT_EQ(window->focusWidget(), window->control(c.focus)) << c.focus;
        // Restoring the kept value leaves exactly one fault per case; the final ValidateEntry then
        // passes.
        field.setValue(kept);
    }
    EXPECT_TRUE(window->ValidateEntry());
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin"), "0");
}

// Worked cases: volume weight 700 lies in 690–719.9 and gives 二等; 600 lies below every grade and
// clears both boxes after a message. Moisture 14 lies in 0–14, so the form becomes 干粮 and the
// price the 1220 listed for 14.0.
TEST_F(Entry, LookupsFollowTheTypedValues) {
    auto window = open();
    type(*window, "edtRZ", "66");
    window->edtRZKeyUp(Qt::Key_6); // two characters: no lookup
    EXPECT_EQ(window->text("edtDJ"), "三等");
    type(*window, "edtRZ", "700");
    window->edtRZKeyUp(Qt::Key_0);
    EXPECT_EQ(window->text("edtDJ"), "二等");
    type(*window, "edtRZ", "600");
    dialogs.expectMessage("容重输入有误！超出了容重范围");
    window->edtRZKeyUp(Qt::Key_0);
    EXPECT_EQ(window->text("edtDJ"), "");
    EXPECT_EQ(window->text("edtRZ"), "");

    type(*window, "edtSF", "14");
    window->edtSFExit();
    EXPECT_EQ(window->text("edtXT"), "干粮");
    EXPECT_EQ(window->record().fieldByName("实际单价").asDecimal(), zv::Decimal::fromInt(1220));

    // Parameter 1010 on allows only moistures listed in foodwet, here 14.0 and 16.5, so 15.5 is
    // refused on leaving.
    env.admin.exec("update sysvexo set content='1' where code=1010");
    type(*window, "edtSF", "15.5");
    dialogs.expectMessage("水分输入有误，必须输入库中已有的水分！");
    window->edtSFExit();
    EXPECT_EQ(window->text("edtSF"), "16.5"); // the ini default
    EXPECT_EQ(window->text("edtXT"), "干粮"); // no lookups after the refusal
}

// Keeping the focus inside the combo while its popup opens must not count as leaving the box.
TEST_F(Entry, OpeningTheMoistureListIsNotLeavingTheMoistureBox) {
    env.admin.exec("update sysvexo set content='1' where code=1010");
    auto window = openActive();
    QComboBox* moisture = window->list("edtSF");
    keyIn(*window, "edtSF", "15.5");
    moisture->showPopup(); // no fixed-moisture message
    moisture->hidePopup();
    EXPECT_EQ(window->text("edtSF"), "15.5");
    dialogs.expectMessage("水分输入有误，必须输入库中已有的水分！");
    // Tabbing to another box is a real leave, so the unlisted 15.5 is refused then and reset to
    // the ini default.
    window->edit("edtZZ")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(window->text("edtSF"), "16.5");

    // Without the fixed moisture, opening the list runs no look-up over a form chosen by hand.
    env.admin.exec("update sysvexo set content='0' where code=1010");
    // A form typed by hand must survive opening the moisture list once fixed moisture is off.
    type(*window, "edtXT", "潮粮");
    moisture->setFocus(Qt::MouseFocusReason);
    moisture->showPopup();
    moisture->hidePopup();
    EXPECT_EQ(window->text("edtXT"), "潮粮");
}

TEST_F(Entry, NumberBoxesRefuseLettersAndNothingIsPricedFromThem) {
    auto window = openActive();
    EXPECT_EQ(window->text("edtDanjia"), "1183");
    type(*window, "edtXM", "张三");
    // Each case types a malformed number, expects the named refusal when leaving, and restores a
    // valid value afterwards.
    const struct {
        const char* control;
        const char* typed;
        const char* message;
        const char* restored;
    } cases[] = {
        {"edtSF", "abc", "“水分”必须是数字！", "16.5"},
        {"edtRZ", "6a0", "“容重”必须是数字！", "660"},
        {"edtZZ", "1,5", "“杂质”必须是数字！", "1.0"},
    };
    for (const auto& c : cases) {
        keyIn(*window, c.control, c.typed); // the key-up lookups compute nothing from it
        EXPECT_EQ(dialogs.pending(), 0u) << c.control;
        dialogs.expectMessage(c.message);
        // The short wait lets queued focus events run before focus and the derived fields are
        // checked.
        QTest::keyClick(window->control(c.control), Qt::Key_Tab);
        QTest::qWait(10);
        EXPECT_TRUE(window->control(c.control)->hasFocus()) << c.control;
        // Price and grade keep their earlier values, since nothing is computed from the malformed
        // text.
        EXPECT_EQ(window->text("edtDanjia"), "1183") << c.control;
        EXPECT_EQ(window->text("edtDJ"), "三等") << c.control;

        // Saving is refused with the same message, before anything is stored.
        dialogs.expectMessage(c.message);
        // Saving shows the same message and must stop before any row is written.
        window->bbnOK->click();
        EXPECT_EQ(env.admin.queryText("select count(*) from foodin"), "0") << c.control;
        keyIn(*window, c.control, c.restored);
    }
    EXPECT_EQ(dialogs.pending(), 0u);

    // Refused, the box keeps the focus: the operator types over the selected text and goes on.
    keyIn(*window, "edtSF", "x");
    dialogs.expectMessage("“水分”必须是数字！");
    QTest::keyClick(window->control("edtSF"), Qt::Key_Tab);
    QTest::qWait(10);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // Typing into whatever holds the focus replaces the selected bad text only if the refused box
    // kept both focus and selection.
    QTest::keyClicks(focused, "14");
    QTest::keyClick(focused, Qt::Key_Tab);
    EXPECT_EQ(window->text("edtSF"), "14");
    EXPECT_EQ(window->text("edtXT"), "干粮");
    EXPECT_EQ(window->text("edtDanjia"), "1220"); // a number is priced as it is left
}

// A mouse pick in the popup must end up in both the box and the record's 县 field.
TEST_F(Entry, ACountyPickedWithTheMouseStays) {
    env.admin.exec("insert into area(县,乡) values ('西山县','岭下乡')");
    auto window = openActive();
    QComboBox* counties = window->list("edtXian");
    counties->setFocus(Qt::TabFocusReason); // entered: the list is refilled
    ASSERT_GE(counties->findText("西山县"), 0);
    counties->showPopup();
    QAbstractItemView* view = counties->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex pick = view->model()->index(counties->findText("西山县"), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(pick).center());
    // Waits, with a scaled timeout, until the popup has closed before checking the chosen text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }, zv::scaledWait(2000)));
    QTest::qWait(20);
    EXPECT_EQ(window->text("edtXian"), "西山县");
    EXPECT_EQ(window->record().fieldByName("县").asText(), "西山县");
    window->list("edtXiang")->setFocus(Qt::TabFocusReason);
    // Entering the township box refills it from the chosen county, giving the one township seeded
    // for 西山县.
    EXPECT_EQ(window->list("edtXiang")->count(), 1);
    EXPECT_EQ(window->list("edtXiang")->itemText(0), "岭下乡");
}

// Letters a clerk types into a list field complete to an entry: the voucher stores the entry shown.
TEST_F(Entry, ListFieldsStoreTheEntriesTheyShow) {
    // With fixed moisture on, typing completes to a listed value, and 潮粮 adds a hand-choosable
    // form for 20.1–40.
    env.admin.exec("update sysvexo set content='1' where code=1010");
    env.admin.exec(
        "insert into stock(原粮品名,收购性质,型态,最小水分,最大水分) values ('玉米','议价','潮粮',20.1,40)");
    // An empty vehicle default leaves that box blank, so its value comes only from completion.
    env.writeIni("录入", "车马标志", "");
    auto window = openActive();
    type(*window, "edtXM", "张三");
    // "1" completes to 14 rather than 16.5, the other listed moisture that starts with 1.
    keyIn(*window, "edtSF", "1"); // a listed moisture completes it
    EXPECT_EQ(window->text("edtSF"), "14");
    QTest::keyClick(window->control("edtSF"), Qt::Key_Tab); // no refusal of a moisture that is listed
    EXPECT_EQ(window->text("edtXT"), "干粮");
    for (const auto& [control, letters, entry] :
         {std::tuple{"edtCMBZ", "大", "大货车"}, {"edtXT", "潮", "潮粮"}}) {
        QComboBox* box = window->list(control);
        box->setFocus(Qt::MouseFocusReason);
        box->lineEdit()->selectAll();
        // commitText enters the letters as committed input, so the combo's completion acts on them
        // as on typed text.
        zv::forms::testing::commitText(box, letters);
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(window->text(control), entry) << control;
    }
    window->bbnOK->click();

    EXPECT_EQ(window->result(), QDialog::Accepted);
    // The hand-chosen form 潮粮 is stored although moisture 14 lies in the 干粮 range; the price still
    // follows the 14.0 row.
    EXPECT_EQ(stored("concat_ws(' ',水分,型态,车马标志,实际单价)", 1), "14.0 潮粮 大货车 1220.0");
    EXPECT_NE(printedText().find("潮粮"), std::string::npos);
}

// With parameter 1004 on, opening reads the card; the empty address on the card does not stop the
// vehicle lookup by ID number, which finds the earlier voucher.
TEST_F(Entry, ACardWithoutAddressStillFindsTheSellersVehicleAndIdNumbersShowWhole) {
    env.admin.exec("insert into foodin(分厂,凭证号,姓名,身份证,车牌号,车马标志) values "
                   "('一分厂',1,'张三','110101199003071234','鲁A2','大货车')");
    env.admin.exec("update sysvexo set content='1' where code=1004");
    env.putIdCard("姓名=张三\n公民身份号码=110101199003071234\n住址=\n");
    auto window = open();
    EXPECT_EQ(window->text("edtSFZ"), "110101199003071234");
    EXPECT_EQ(window->text("edtCPHM"), "鲁A2");
    EXPECT_EQ(window->text("edtCMBZ"), "大货车");

    QLineEdit* idNumber = window->edit("edtSFZ");
    // The ID box must be wider than the rendered ID number, so the full number is visible.
    const int digits = idNumber->fontMetrics().horizontalAdvance("110101199003071234");
    EXPECT_GT(idNumber->width(), digits);
    type(*window, "edtXM", "张");
    window->edtXMKeyUp(Qt::Key_Return);
    QComboBox* names = window->list("edtXM");
    ASSERT_EQ(names->count(), 1);
    // The dropdown list must be wider than its entry text, so entries are not cut off.
    EXPECT_GT(names->view()->width(), names->fontMetrics().horizontalAdvance(names->itemText(0)));
    names->hidePopup();
}

// Six earlier vouchers: the name typed matches three names by prefix and, with two ID numbers for
// one of them, four list entries. The row whose name contains % only matches when that text is
// typed literally.
TEST_F(Entry, SellersComeFromEarlierVouchersAndFromTheCard) {
    env.admin.exec("insert into foodin(分厂,凭证号,姓名,身份证,县,乡,地址,车牌号,车马标志) values "
                   "('一分厂',1,'张三','110',NULL,NULL,'旧址','鲁A1','小货车'),"
                   "('一分厂',2,'张三','110','东山县','河口乡','新址','鲁A2','大货车'),"
                   "('一分厂',3,'张三丰','111',NULL,NULL,NULL,NULL,NULL),('一分厂',4,'张三丰','112',NULL,"
                   "NULL,NULL,NULL,NULL),"
                   "('一分厂',5,'张%','113',NULL,NULL,NULL,NULL,NULL),('一分厂',6,'张三友','114',NULL,NULL,"
                   "NULL,NULL,NULL)");
    auto window = open();
    type(*window, "edtXM", "张三");
    window->edtXMKeyUp(Qt::Key_Return);
    QComboBox* names = window->list("edtXM");
    ASSERT_EQ(names->count(), 4); // three names, four ID numbers
    const QString choice = "110 - 张三";
    EXPECT_GE(names->findText(choice), 0);
    // Choosing an entry fills the seller fields from voucher 2 rather than voucher 1, both holding
    // ID 110.
    window->edtXMCloseUp(choice);
    EXPECT_EQ(window->text("edtXM"), "张三");
    EXPECT_EQ(window->text("edtSFZ"), "110");
    EXPECT_EQ(window->text("edtCPHM"), "鲁A2");
    EXPECT_EQ(window->text("edtXian"), "东山县");
    EXPECT_EQ(window->text("cxDBMaskEdit7"), "新址");
    type(*window, "edtXM", "张%");
    window->edtXMKeyUp(Qt::Key_Return);
    ASSERT_EQ(names->count(), 1); // the typed text is matched literally
    EXPECT_EQ(names->itemText(0), "113 - 张%");

    // The card reader is used only when parameter 1004 switches it on.
    env.putIdCard("姓名=张三\n公民身份号码=110\n住址=东山县城关镇北街1号\n");
    // With parameter 1004 still off, a new voucher leaves the card unread.
    window->NewVoucher();
    EXPECT_EQ(window->text("edtSFZ"), "");
    env.admin.exec("update sysvexo set content='1' where code=1004");
    // A double click on the name reads the card; the county and township are split from the card's
    // address, and the vehicle comes from the earlier voucher with the same ID.
    window->edtXMDblClick();
    EXPECT_EQ(window->text("edtXM"), "张三");
    EXPECT_EQ(window->text("cxDBMaskEdit7"), "东山县城关镇北街1号");
    EXPECT_EQ(window->text("edtXian"), "东山县");
    EXPECT_EQ(window->text("edtXiang"), "城关镇");
    EXPECT_EQ(window->text("edtCPHM"), "鲁A2");

    // No card on the reader: the fields come empty, not from the card before.
    env.putIdCard("");
    window->NewVoucher();
    EXPECT_EQ(window->text("edtXM"), "");
}

// Down on an empty list field takes its first entry, as in a list of one entry.
TEST_F(Entry, DownOnAnEmptyListFieldTakesItsFirstEntry) {
    // The extra vehicle, county and inspector give the inspector and vehicle lists more than one
    // entry each.
    env.admin.exec("insert into cartype(车马标志,最小重量) values ('三轮车',500)");
    env.admin.exec("insert into area(县,乡) values ('西山县','岭下乡')");
    env.addUser("zhao", "赵玉兰", "pw", {"304:化验员"});
    auto window = openActive();
    type(*window, "edtXM", "张三");
    // The county is set first so that entering the township box fills its list from it.
    type(*window, "edtXian", "西山县");
    QStringList firsts;
    for (const char* control : {"edtHYY", "edtCMBZ", "edtXiang"}) {
        QComboBox* box = window->list(control);
        keyIn(*window, control, ""); // entering the township box fills its list of one entry
        ASSERT_GT(box->count(), control == std::string("edtXiang") ? 0 : 1) << control;
        // Delete empties the box so that Down acts on an empty field, which must take item 0
        // rather than the next entry.
        QTest::keyClick(box, Qt::Key_Delete);
        ASSERT_EQ(box->currentText(), "") << control;
        firsts << box->itemText(0);
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(window->text(control), firsts.back()) << control;
    }
    EXPECT_EQ(firsts.back(), "岭下乡");
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // The stored inspector, vehicle and township must be exactly the first entries collected
    // above, joined in the same order.
    EXPECT_EQ(stored("concat_ws('/',检验员,车马标志,乡)", 1), firsts.join('/').toStdString());
}

} // namespace
