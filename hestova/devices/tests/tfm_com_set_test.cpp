/*
 * Drives the TfmComSet scale settings window over an ini file in a fresh temporary directory. The
 * tests cover the scale list with its use ticks, saving and reloading, the values saved from an
 * empty file, debug mode on a pseudo terminal, integer checks on the cut fields and the help
 * signals. The read and write helpers reopen the file on each call, so keys written before shown()
 * are what the new window loads. Dialog texts are scripted through ScriptedDialogs, and each
 * expected message is queued before the action that shows it.
 */
#include "ScaleSettings.h"
#include "TfmComSet.h"
#include "forms/testing/scripted_dialogs.h"
#include "serial/testing/pseudo_terminal.h"
#include "testing/wait_scale.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace hestova {
namespace {

namespace fs = std::filesystem;
using zv::forms::testing::ScriptedDialogs;

class TfmComSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tfm_com_set_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir / "qz.ini";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Each call builds a new window over the file at path, so a second call in one test shows what
    // the first window saved.
    std::unique_ptr<TfmComSet> shown() {
        auto window = std::make_unique<TfmComSet>(zv::IniFile(path));
        window->show();
        return window;
    }
    // The "?" default tells a missing key apart from one saved as an empty string.
    std::string read(const char* section, const char* key) {
        return zv::IniFile(path).readString(section, key, "?");
    }
    void write(const char* section, const char* key, const char* value) {
        zv::IniFile(path).writeString(section, key, value);
    }
    // Row i of cbList2 stands for scale i+1; the result lists whether each row is ticked.
    static std::vector<bool> ticks(const TfmComSet& w) {
        std::vector<bool> t;
        for (int i = 0; i < w.cbList2->count(); ++i)
            t.push_back(w.cbList2->item(i)->checkState() == Qt::Checked);
        return t;
    }

    fs::path dir, path;
    ScriptedDialogs dialogs;
};

TEST_F(TfmComSetTest, ShowListsScalesAndTheCurrentOne) {
    // With count 10 the list has ten rows, and usecount "10,2," ticks rows 1 and 9 (scales 2 and
    // 10).
    write("称重器", "count", "10");
    write("称重器", "current", "2");
    write("称重器", "usecount", "10,2,");
    write("称重器2", "name", "二号磅");
    write("称重器2", "comport", "3");
    write("称重器2", "keychar", ",");
    // A return value of 1 shows as 反序 in cbxFZ.
    write("称重器2", "return", "1");
    auto w = shown();
    ASSERT_EQ(w->cbList2->count(), 10);
    const std::vector<bool> expected{false, true, false, false, false, false, false, false, false, true};
    EXPECT_EQ(ticks(*w), expected); // 1 is not taken for 10
    EXPECT_EQ(w->cbList2->currentRow(), 1);
    EXPECT_EQ(w->cbList2->item(1)->text(), "二号磅");
    EXPECT_EQ(w->edtCurrent->text(), "二号磅");
    EXPECT_EQ(w->edtComPort->currentText(), "3");
    EXPECT_EQ(w->edtKeyChar->text(), ",");
    EXPECT_EQ(w->cbxFZ->currentText(), "反序");

    // Row 0 is scale 1, which has no section in the file, so cbList2Click fills the fields with
    // the same defaults readScaleSettings gives.
    w->cbList2->setCurrentRow(0);
    w->cbList2Click(); // a scale never set up shows a working configuration
    EXPECT_EQ(w->edtName->text(), "xx");
    EXPECT_EQ(w->edtComPort->currentText(), "1");
    EXPECT_EQ(w->edtComSet1->currentText(), "9600");
    EXPECT_EQ(w->edtThreshold->text(), "12");
    EXPECT_EQ(w->edtStart->text(), "4");
    EXPECT_EQ(w->edtLen->text(), "5");
    EXPECT_EQ(w->cbxFZ->currentText(), "正序");
}

TEST_F(TfmComSetTest, SaveAndReload) {
    // Three scales with scale 1 current and nothing ticked yet.
    write("称重器", "count", "3");
    write("称重器", "current", "1");
    write("称重器", "usecount", "");
    auto w = shown();
    w->cbList2->setCurrentRow(2);
    w->cbList2Click();
    w->edtName->setText("三号磅");
    w->edtComPort->setCurrentText("4");
    w->edtComSet1->setCurrentText("2400");
    w->edtComSet2->setText("e");
    w->edtComSet3->setText("7");
    w->edtComSet4->setText("2");
    w->edtThreshold->setText("16");
    w->edtStart->setText("3");
    w->edtLen->setText("6");
    w->edtKeyChar->setText(",");
    w->cbxFZ->setCurrentText("反序");
    // Only scale 3 is ticked, yet the saved usecount also holds 1 because scale 1 is current.
    w->cbList2->item(2)->setCheckState(Qt::Checked);
    dialogs.expectMessage("保存成功！");
    w->bbnSave->click();

    EXPECT_EQ(read("称重器3", "name"), "三号磅");
    EXPECT_EQ(read("称重器3", "seq"), "三号磅");
    EXPECT_EQ(read("称重器3", "comport"), "4");
    EXPECT_EQ(read("称重器3", "comset1"), "2400");
    EXPECT_EQ(read("称重器3", "threshold"), "16");
    EXPECT_EQ(read("称重器3", "strstart"), "3");
    EXPECT_EQ(read("称重器3", "strlen"), "6");
    EXPECT_EQ(read("称重器3", "keychar"), ",");
    EXPECT_EQ(read("称重器3", "return"), "1");
    EXPECT_EQ(read("称重器", "usecount"), "1,3,"); // the current scale is always in
    EXPECT_EQ(w->cbList2->item(2)->text(), "三号磅");

    // Each save shows the success message again, so another one is queued.
    dialogs.expectMessage("保存成功！");
    w->cbxFZ->setCurrentText("正序");
    w->actSaveExecute();
    EXPECT_EQ(read("称重器3", "return"), "0");

    // cxButton2Click makes the selected row's scale (row 2, scale 3) the current one and shows its
    // name.
    w->cxButton2Click();
    EXPECT_EQ(read("称重器", "current"), "3");
    EXPECT_EQ(w->edtCurrent->text(), "三号磅");

    // The new window selects row 2 because current is now 3, and "1,3," ticks rows 0 and 2.
    auto again = shown();
    EXPECT_EQ(again->cbList2->currentRow(), 2);
    EXPECT_EQ(again->edtComSet1->currentText(), "2400");
    EXPECT_EQ(again->edtComSet4->text(), "2");
    EXPECT_EQ(again->cbxFZ->currentText(), "正序");
    EXPECT_EQ(ticks(*again), (std::vector<bool>{true, false, true}));
}

// No file exists, so saving writes the defaults for scale 1 and puts scale 1 in usecount.
TEST_F(TfmComSetTest, FreshConfigurationSavesWorkingValues) {
    auto w = shown();
    dialogs.expectMessage("保存成功！");
    w->actSaveExecute();
    EXPECT_EQ(read("称重器1", "comport"), "1");
    EXPECT_EQ(read("称重器1", "comset1"), "9600");
    EXPECT_EQ(read("称重器1", "threshold"), "12");
    EXPECT_EQ(read("称重器", "usecount"), "1,");
}

// COM1 is linked to the pseudo terminal, so the debug button opens a real line.
TEST_F(TfmComSetTest, DebugModeShowsFramesAndTheCut) {
    zv::testing::PseudoTerminal line;
    zv::testing::ComPortFolder ports;
    ports.link(1, line.slavePath());
    auto w = shown();
    EXPECT_EQ(w->NeoMZ->size(), QSize(130, 37));
    w->edtComPort->setCurrentText("1");
    w->edtThreshold->setText("1");
    w->edtKeyChar->setText(",");
    w->edtStart->setText("3");
    w->edtLen->setText("6");

    dialogs.expectMessage("端口打开成功");
    w->bbnDebug->click();
    EXPECT_TRUE(TfmComSet::debugMode());
    EXPECT_EQ(w->bbnDebug->text(), "结束调试");
    ASSERT_TRUE(w->MSComm1->PortOpen());

    // With key "," at position 1, position 3 is the first 0 after "+", and six characters give
    // 034560.
    const std::string frame = "A1,+034560B";
    line.send({frame.begin(), frame.end()});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w->NeoMZ->Text() == "034560"; }, zv::scaledWait(3000))); // live reading
    EXPECT_TRUE(w->cxMemo1->toPlainText().contains("A1,+"));

    // A start that is not an integer makes the stop click show a message and leaves debugging on.
    w->edtStart->setText("x");
    dialogs.expectMessage("“起始位置”必须是整数！");
    w->bbnDebug->click();
    EXPECT_TRUE(TfmComSet::debugMode()); // the failed cut leaves debugging on

    // Start 5 counts from the key in the last text received: positions 1 to 4 are ",+03", so the
    // cut begins at "4", and only five characters (4560B) remain for length 6.
    w->edtStart->setText("5");
    w->bbnDebug->click();
    EXPECT_FALSE(TfmComSet::debugMode());
    EXPECT_EQ(w->bbnDebug->text(), "开始调试");
    EXPECT_EQ(w->edtNumber->text(), "4560B"); // the debug cut of the last text
    EXPECT_EQ(w->NeoMZ->Text(), "4560B");
    // A zero wait lets the event loop apply the pending layout change before the size is checked.
    QTest::qWait(0);
    EXPECT_EQ(w->NeoMZ->size(), QSize(109, 37)); // sized by its text in the window's layout
    EXPECT_FALSE(w->MSComm1->PortOpen());
}

// The length is checked before the port is opened, so a refused value leaves the port closed and
// the button text unchanged.
TEST_F(TfmComSetTest, ANonIntegerLengthIsRefusedAndDebuggingDoesNotStart) {
    auto w = shown();
    w->edtLen->setText("6.5");
    dialogs.expectMessage("“长度”必须是整数！");
    w->bbnDebug->click();
    EXPECT_FALSE(TfmComSet::debugMode());
    EXPECT_FALSE(w->MSComm1->PortOpen());
    EXPECT_EQ(w->bbnDebug->text(), "开始调试");
    // A pending count of zero shows that the scripted message was actually shown.
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(TfmComSetTest, HelpKeys) {
    auto w = shown();
    QStringList asked;
    QObject::connect(w.get(), &TfmComSet::chmHelpRequested, [&](const QString& t) { asked << t; });
    QObject::connect(w.get(), &TfmComSet::videoHelpRequested, [&](const QString& t) { asked << t; });
    // Each help action emits its signal with a topic string; the lambdas collect them in order of
    // triggering.
    w->CHMHelp->trigger();
    w->VideoHelp->trigger();
    EXPECT_EQ(asked, (QStringList{"/sys/称重仪器设置", "称重仪器设置"}));
}

// The folder has no link for COM1, so the open fails with a message.
TEST_F(TfmComSetTest, DebugStartOnAMissingPort) {
    zv::testing::ComPortFolder ports; // COM1 has no device
    auto w = shown();
    w->edtComPort->setCurrentText("1");
    dialogs.expectMessage("端口打开失败");
    w->actDebugExecute();
    // The failed open still turns debug mode on, and a second call turns it off again.
    EXPECT_TRUE(TfmComSet::debugMode());
    w->actDebugExecute();
    EXPECT_FALSE(TfmComSet::debugMode());
}

} // namespace
} // namespace hestova
