/*
 * Tests the dialog functions both ways: with a ScriptedDialogs installed, calls go to the script,
 * which answers them and records each box; without one, real Qt message and file dialogs open and
 * are answered by timers that fire inside their modal loops. SetUp makes sure the QApplication
 * exists and sets the display name that guard's error box takes as its caption. The
 * EXPECT_NONFATAL_FAILURE checks cover the failures the script and the forgotten-box watch report.
 */
#include "forms/dialogs.h"
#include "forms/testing/forgotten_box_watch.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"
#include "forms/translations.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace zv::forms {
namespace {

using testing::DialogKind;
using testing::ScriptedDialogs;

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::testApplication();
        QApplication::setApplicationDisplayName(QStringLiteral("Zenvaro粮食"));
    }
};

TEST_F(DialogsTest, ScriptAnswersInOrderAndRecordsWhatWasShown) {
    ScriptedDialogs script;
    // Each expect call returns the script, so steps chain and are answered in the order written.
    script.expectMessage("确信要删除该条数据？", IDNO).expectInput(std::nullopt).expectSaveFile("/tmp/a.xls");
    EXPECT_EQ(messageBox(nullptr, "确信要删除该条数据？", "警告", MB_YESNO | MB_ICONERROR), IDNO);
    EXPECT_EQ(inputBox(nullptr, "输入", "凭证号：", "7"), "7"); // cancelled: the value stays
    // dialogs() reaches the installed script directly; the filter is given in the Windows form.
    EXPECT_EQ(dialogs().saveFileName(nullptr, "保存", "", "EXCEL Files|*.xls", "xls"), "/tmp/a.xls");
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[0].caption, "警告");
    EXPECT_EQ(script.shown()[0].flags, MB_YESNO | MB_ICONERROR);
    // For an input box the prompt is recorded as text and the caption as caption.
    EXPECT_EQ(script.shown()[1].text, "凭证号：");
    // All three scripted answers were used.
    EXPECT_EQ(script.pending(), 0u);
}

// Each block builds its own script, so the unused-answer check in its destructor runs inside the
// macro.
TEST_F(DialogsTest, UnexpectedOrUnusedBoxesFailTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs script;
            EXPECT_EQ(messageBox(nullptr, "意外", "提示", MB_YESNO), IDCANCEL);
        },
        "unexpected message box: \"意外\"");
    // Where the next step is a different box, the failure names both the box shown and the one
    // expected.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs script;
            script.expectMessage("保存成功！");
            showMessage(nullptr, "另一个");
        },
        "unexpected message box: \"另一个\"; expected message box \"保存成功！\"");
    // The script is destroyed with an answer still waiting, which is reported as never shown.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs script;
            script.expectMessage("保存成功！");
        },
        "\"保存成功！\" was never shown");
}

TEST_F(DialogsTest, GuardShowsTheErrorTextInTheStandardErrorBox) {
    ScriptedDialogs script;
    script.expectMessage("Duplicate entry '11' for key '登录名'");
    bool after = false;
    guard(nullptr, [&] {
        throw std::runtime_error("Duplicate entry '11' for key '登录名'");
        // Never reached, as the throw leaves the lambda; after staying false shows that guard ran
        // nothing past it.
        after = true;
    });
    EXPECT_FALSE(after);
    // guard's error box takes the display name set in SetUp as its caption.
    EXPECT_EQ(script.shown().at(0).caption, "Zenvaro粮食");
    EXPECT_EQ(script.shown().at(0).flags, MB_OK | MB_ICONERROR);
}

TEST_F(DialogsTest, ShowModalRunsTheWindowInFrontOfItsOwner) {
    ScriptedDialogs script;
    QWidget owner;
    QDialog window;
    window.setObjectName("fmLuRu");
    window.setWindowTitle("质检录入");
    // The run callback checks the window while it is shown, owned by owner and still a window of
    // its own.
    script.expectModal("fmLuRu", [&](QDialog& shown) {
        EXPECT_EQ(&shown, &window);
        EXPECT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.parentWidget(), &owner);
        EXPECT_TRUE(shown.isWindow());
        return int(QDialog::Accepted);
    });
    // showModal returns what the run callback returned, and the window is hidden again afterwards.
    EXPECT_EQ(showModal(window, &owner), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    // A modal run is recorded by the window's title.
    EXPECT_EQ(script.shown().at(0).caption, "质检录入");
    window.setParent(nullptr); // freed here, not by the owner
}

TEST_F(DialogsTest, QtMessageBoxHasChineseButtonsAndWindowsAnswers) {
    struct Case {
        unsigned flags;
        const char* press;
        int answer;
        QStringList buttons;
    };
    const Case cases[] = {
        {MB_OK, "确定", IDOK, {"确定"}},
        {MB_YESNO | MB_ICONERROR, "否", IDNO, {"是", "否"}},
        {MB_YESNOCANCEL, "是", IDYES, {"是", "否", "取消"}},
        {MB_OKCANCEL | MB_DEFBUTTON2, "取消", IDCANCEL, {"确定", "取消"}},
    };
    for (const Case& c : cases) {
        QStringList seen;
        // messageBox blocks in the box's modal loop, so a zero-time single shot runs inside it,
        // reads the buttons and clicks the one labelled press.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                seen << b->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.press))
                    b->click();
        });
        EXPECT_EQ(messageBox(nullptr, "text", "caption", c.flags), c.answer) << c.press;
        // Both lists are sorted, so only which buttons appear is compared, not their order.
        seen.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(seen, expected);
    }
}

// A box without a default button: Enter answers nothing, the user's click does.
TEST_F(DialogsTest, QtMessageBoxWithoutDefaultIgnoresEnter) {
    bool openAfterEnter = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Return and Enter are each pressed and released on the focus widget, or on the box if
        // nothing has focus.
        for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &release);
        }
        QApplication::processEvents();
        // Still visible means neither key answered; clicking 否 then closes the box, which
        // messageBox returns as IDNO.
        openAfterEnter = box->isVisible();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "否")
                b->click();
    });
    EXPECT_EQ(messageBox(nullptr, "text", "caption", MB_YESNOCANCEL | MB_NODEFAULT), IDNO);
    EXPECT_TRUE(openAfterEnter);
}

// A box that nothing answers fails the test by its text and closes, instead of holding the run.
TEST_F(DialogsTest, ABoxNoTestAnswersFailsTheTestAndCloses) {
    // Given 100 ms, the watch fails the test with the box's text and closes the box, so messageBox
    // returns.
    testing::ForgottenBoxWatch watch(std::chrono::milliseconds(100));
    QApplication::instance()->installEventFilter(&watch);
    EXPECT_NONFATAL_FAILURE(messageBox(nullptr, "没人回答", "提示", MB_YESNO | MB_NODEFAULT),
                            "a box that no test answered was left open: 没人回答");
}

// The file list speaks the program's language: folders, sizes and dates in Chinese forms.
TEST_F(DialogsTest, QtFileDialogListsFilesInChinese) {
    // The translations are installed before the dialog opens, so its list shows Chinese words.
    installChineseTranslations();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("备份");
    QFile file(dir.filePath("粮库.xlsx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 910 bytes, so the size column reads 910 字节.
    file.write(QByteArray(910, 'x'));
    file.flush();
    // A fixed modification time keeps the date column known.
    file.setFileTime(QDateTime(QDate(2024, 5, 10), QTime(9, 30)), QFileDevice::FileModificationTime);
    file.close();

    QHash<QString, QStringList> rows; // name -> size, type, date
    QString filters;
    QTimer poll;
    // The file dialog is modal, so a timer polls every 20 ms until its tree view lists both the
    // folder and the file, reads columns 1 to 3 (size, type, date) of each row by name, and
    // rejects the dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog ? dialog->findChild<QTreeView*>("treeView") : nullptr;
        // Fewer than two rows means the folder is still being read; the next tick tries again.
        if (!view || view->model()->rowCount(view->rootIndex()) < 2)
            return;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            QStringList columns;
            for (int column = 1; column < 4; ++column)
                columns << model->index(row, column, view->rootIndex()).data().toString();
            rows.insert(model->index(row, 0, view->rootIndex()).data().toString(), columns);
        }
        filters = dialog->nameFilters().join(";;");
        dialog->reject();
    });
    poll.start(20);
    // Rejected, the dialog gives an empty path, and its name filter shows the Windows filter in Qt
    // form.
    EXPECT_EQ(dialogs().openFileName(nullptr, "打开Excel文件", dir.path(), "Excel工作簿|*.xlsx"), "");
    EXPECT_EQ(filters, "Excel工作簿 (*.xlsx)");
    // value(1) is the type column; for the file, value(0) is its size and value(2) its date, whose
    // time part is not checked.
    EXPECT_EQ(rows.value("备份").value(1), "文件夹");
    EXPECT_EQ(rows.value("粮库.xlsx").value(0), "910 字节");
    EXPECT_TRUE(rows.value("粮库.xlsx").value(2).startsWith("2024/5/10"))
        << rows.value("粮库.xlsx").join('|').toStdString();
}

// Each description|pattern pair becomes "description (pattern)", pairs are joined with ";;", and
// the ';' between patterns becomes a space.
TEST(FileFilter, WindowsFilterBecomesQtFilter) {
    EXPECT_EQ(qtFileFilter("EXCEL Files|*.xls|EXCEL 2007 Files|*.xlsx"),
              "EXCEL Files (*.xls);;EXCEL 2007 Files (*.xlsx)");
    EXPECT_EQ(qtFileFilter("Pictures|*.jpg;*.bmp"), "Pictures (*.jpg *.bmp)");
}

} // namespace
} // namespace zv::forms
